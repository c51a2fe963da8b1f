#!/usr/bin/python3
"""The personaliser as a user runs it, on the real card.

  check_cli.py --card CARD --work DIR --version X.Y.Z TOOL
  check_cli.py --card CARD --work DIR --version X.Y.Z --wine TOOL.exe

Each case runs TOOL once and checks its exit code, stdout and stderr, and
reads the greeting stored in OUTPUT with pefile, an independent reader.
With --wine, the Windows console build runs under Wine (inside
scripts/wine-rig) on the cases where text crosses its command line and its
standard streams.
"""
import argparse
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys

import pefile

failures = []

CP1252_UNDEFINED = (0x81, 0x8D, 0x8F, 0x90, 0x9D)
UTF8_MARK = b'\xef\xbb\xbf'
# Greetings in the scripts people write them in, each as the card counts it
# (UTF-16 units, a line break two) and within its limit of 255.
GREETINGS = [
    ('ASCII', 'Merry Christmas!'),
    ('Windows-1252', 'Joyeux Noël, 5 € à Zoë'),
    ('Cyrillic', 'С Рождеством и Новым годом!'),
    ('Greek', 'Καλά Χριστούγεννα!'),
    ('Polish', 'Wesołych Świąt i szczęśliwego Nowego Roku!'),
    ('Chinese', '圣诞快乐，新年快乐！'),
    ('Japanese', 'メリークリスマス、そして良いお年をお迎えください。'),
    ('Hebrew', 'חג מולד שמח ושנה טובה'),
    ('outside the BMP', 'Merry Christmas 🎄🎁'),
    ('two lines', 'С Рождеством!\r\nJoyeux Noël'),
    ('255 units', 'ж' * 251 + '\r\n🎄'),
    ('the mark\'s look-alike', 'ï»¿ is not a mark'),
]
# Every character Windows-1252 holds, but NUL and the line ends.
EVERY_CHARACTER = bytes(b for b in range(1, 256)
                        if b not in CP1252_UNDEFINED and b not in (0x0A, 0x0D)).decode('cp1252')


def stored_greeting(path):
    """MSGTEXT 101 of the executable at `path`, or None."""
    if not os.path.exists(path):
        return None
    pe = pefile.PE(path)
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if str(type_entry.name) != 'MSGTEXT':
            continue
        for name_entry in type_entry.directory.entries:
            if name_entry.id == 101:
                data = name_entry.directory.entries[0].data.struct
                return pe.get_data(data.OffsetToData, data.Size)
    return None


def stored_form(text):
    """How the card stores `text`: Windows-1252 when every character has a
    byte there (and those bytes don't begin like the mark), else the mark and
    UTF-8."""
    try:
        stored = text.encode('cp1252')
        if not stored.startswith(UTF8_MARK):
            return stored
    except UnicodeEncodeError:
        pass
    return UTF8_MARK + text.encode('utf-8')


def made_before(card):
    """The card as one made before UTF-8 greetings: its version resource
    lists no message encodings (the value's key is renamed in place)."""
    with open(card, 'rb') as f:
        data = f.read()
    key = 'MessageEncodings'.encode('utf-16-le')
    assert data.count(key) == 1, 'the card lists its message encodings once'
    return data.replace(key, 'OtherInformation'.encode('utf-16-le'))


def without_version(card):
    """The card without a version resource: its type is renumbered from
    RT_VERSION (16) to 17, which keeps the table in order."""
    with open(card, 'rb') as f:
        data = bytearray(f.read())
    entry = next(e for e in pefile.PE(data=bytes(data)).DIRECTORY_ENTRY_RESOURCE.entries if e.id == 16)
    struct.pack_into('<I', data, entry.struct.get_file_offset(), 17)
    return bytes(data)


def signed_looking(card):
    """The card with a certificate table after its sections, as signing leaves it."""
    with open(card, 'rb') as f:
        data = bytearray(f.read())
    pe = pefile.PE(data=bytes(data))
    certificate = b'\x10\x00\x00\x00\x00\x02\x02\x00' + b'\x30\x82' * 4
    security = pe.OPTIONAL_HEADER.DATA_DIRECTORY[4].get_file_offset()
    struct.pack_into('<II', data, security, len(data), len(certificate))
    return bytes(data) + certificate


class Case:
    """One run: arguments (OUT, CARD and the other names are filled in),
    what goes to stdin and into the message file, and what must come out."""

    def __init__(self, name, args, code=0, stored=None, stdout=None, stderr=(), message_file=None,
                 stdin=b'', cwd=None, output=None):
        self.name, self.args, self.code, self.stored = name, args, code, stored
        self.stdout, self.stderr, self.message_file = stdout, stderr, message_file
        self.stdin, self.cwd, self.output = stdin, cwd, output


def expect(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL: ' + what)


def run_case(tool, case, paths, work):
    out = os.path.join(work, case.output or 'out.exe')
    if os.path.exists(out):
        os.remove(out)
    if case.message_file is not None:
        with open(paths['MSG'], 'wb') as f:
            f.write(case.message_file)
    names = dict(paths, OUT=out)
    args = [names.get(a, a) if isinstance(a, str) else a for a in case.args]
    result = subprocess.run(tool + args, input=case.stdin, capture_output=True, timeout=60,
                            cwd=case.cwd or work)
    label = case.name
    expect(result.returncode == case.code, '%s: exit %d, expected %d (%r)' %
           (label, result.returncode, case.code, result.stderr))
    if case.stdout is not None:
        matches = (case.stdout.fullmatch(result.stdout) if isinstance(case.stdout, re.Pattern)
                   else result.stdout == case.stdout)
        expect(matches, '%s: stdout %r' % (label, result.stdout[:300]))
    lines = result.stderr.splitlines()
    if case.code == 0:
        expect(not lines, '%s: nothing on stderr, got %r' % (label, result.stderr))
    else:
        expect(len(lines) == 1 and lines[0].startswith(b'cardling-personalise: '),
               '%s: one line on stderr, got %r' % (label, result.stderr))
        for part in case.stderr:
            expect(part.encode() in result.stderr, '%s: stderr says %r: %r' % (label, part, result.stderr))
    if case.stored is not None or case.code != 0:
        expect(stored_greeting(out) == case.stored, '%s: stored %r, expected %r' %
               (label, stored_greeting(out), case.stored))
    expect(not os.path.exists(out + '.partial'), label + ': no partial file left')
    return result


def host_cases(version, work):
    long_line = 'x' * 253
    return [
        # Help and version.
        Case('--help', ['--help'], stdout=re.compile(rb'usage: cardling-personalise .*--encoding.*', re.S)),
        Case('-h', ['-h', 'CARD'], stdout=re.compile(rb'usage: cardling-personalise .*', re.S)),
        Case('--version', ['--version'], stdout=('cardling-personalise %s\n' % version).encode()),
        # UTF-8 in, Windows-1252 stored where it fits; every character against
        # Python's codec.
        Case('UTF-8 argument', ['CARD', 'OUT', '--message', 'Joyeux Noël'], stored=b'Joyeux No\xebl'),
        Case('--message=TEXT', ['CARD', 'OUT', '--message=Noël = fête'], stored='Noël = fête'.encode('cp1252')),
        Case('every Windows-1252 character, UTF-8 file', ['CARD', 'OUT', '--message-file', 'MSG'],
             message_file=EVERY_CHARACTER.encode('utf-8'), stored=EVERY_CHARACTER.encode('cp1252')),
        Case('a UTF-8 file with a byte-order mark', ['CARD', 'OUT', '--message-file', 'MSG'],
             message_file=UTF8_MARK + 'Noël\r\n'.encode(), stored=b'No\xebl'),
        Case('every Windows-1252 character, argument', ['CARD', 'OUT', '--message', EVERY_CHARACTER],
             stored=EVERY_CHARACTER.encode('cp1252')),
        # Anything else is stored as UTF-8, but never for a card made before.
        Case('a character Windows-1252 lacks', ['CARD', 'OUT', '--message', 'Wesołych Świąt'],
             stored=UTF8_MARK + 'Wesołych Świąt'.encode()),
        Case('a card made before refuses UTF-8', ['OLD', 'OUT', '--message', 'Wesołych Świąt'], code=2,
             stderr=['old.exe: the message needs UTF-8 for line 1, column 5: "ł" (U+0142)',
                     'no utf-8 under MessageEncodings']),
        Case('its line and column in a file', ['OLD', 'OUT', '--message-file', 'MSG'], code=2,
             message_file='Hello\r\nfrom 東京\n'.encode('utf-8'), stderr=['line 2, column 6: "東" (U+6771)']),
        Case('a card made before takes Windows-1252', ['OLD', 'OUT', '--message', 'Noël €'],
             stored='Noël €'.encode('cp1252')),
        Case('a card without a version resource refuses UTF-8', ['BARE', 'OUT', '--message', '🎄'], code=2,
             stderr=['"🎄" (U+1F384)', 'MessageEncodings']),
        Case('a C1 control is stored as UTF-8', ['CARD', 'OUT', '--message', 'a\x81'],
             stored=UTF8_MARK + b'a\xc2\x81'),
        Case('Windows-1252 bytes read as UTF-8', ['CARD', 'OUT', '--message', b'Joyeux No\xebl'], code=2,
             stderr=['line 1, column 10: byte 0xEB is not UTF-8', '--encoding cp1252']),
        # The stored bytes as given: Windows-1252, or the mark and UTF-8.
        Case('raw bytes', ['--encoding', 'cp1252', 'CARD', 'OUT', '--message', b'No\xebl \x80\x81'],
             stored=b'No\xebl \x80\x81'),
        Case('raw UTF-8 behind the mark', ['--encoding', 'cp1252', 'CARD', 'OUT', '--message',
                                           UTF8_MARK + 'Сердечно'.encode()], stored=UTF8_MARK + 'Сердечно'.encode()),
        Case('raw UTF-8 for a card made before', ['--encoding', 'cp1252', 'OLD', 'OUT', '--message',
                                                  UTF8_MARK + b'abc'], code=2,
             stderr=['stored as UTF-8 behind the mark', 'MessageEncodings']),
        Case('raw bytes behind the mark that are not UTF-8', ['--encoding', 'cp1252', 'CARD', 'OUT', '--message',
                                                              UTF8_MARK + b'ab\xe9'], code=2,
             stderr=['line 1, column 3: byte 0xE9 is not UTF-8', 'after the UTF-8 mark']),
        Case('raw bytes count as the card reads them', ['--encoding', 'cp1252', 'CARD', 'OUT', '--message',
                                                        UTF8_MARK + 'ж'.encode() * 256], code=2,
             stderr=['256 UTF-16 units']),
        Case('unknown encoding', ['--encoding', 'latin-9', 'CARD', 'OUT', '--message', 'a'], code=1,
             stderr=['unknown encoding latin-9']),
        # Standard input, --, and - refused as a path.
        Case('message from stdin', ['CARD', 'OUT', '--message-file', '-'], stdin='Hello\nNoël\n'.encode(),
             stored=b'Hello\r\nNo\xebl'),
        Case('empty stdin', ['CARD', 'OUT', '--message-file', '-'], code=2,
             stderr=['standard input: the message is empty']),
        Case('-- ends the options', ['--message', 'Hi', '--', 'CARD', '-card.exe'], output='-card.exe',
             stored=b'Hi'),
        Case('- as OUTPUT', ['CARD', '-', '--message', 'Hi'], code=1, stderr=['OUTPUT must be a file']),
        Case('- as INPUT', ['-', 'OUT', '--message', 'Hi'], code=1, stderr=['INPUT must be a file']),
        # Line ends: every kind becomes CR LF; a file loses one final line end.
        Case('LF, CR LF and CR in a file', ['CARD', 'OUT', '--message-file', 'MSG'],
             message_file=b'a\nb\r\nc\rd\n', stored=b'a\r\nb\r\nc\r\nd'),
        Case('only one final line end dropped', ['CARD', 'OUT', '--message-file', 'MSG'],
             message_file=b'a\r\n\r\n', stored=b'a\r\n'),
        Case('an argument keeps its last line end', ['CARD', 'OUT', '--message', 'a\n'], stored=b'a\r\n'),
        # The limit counts UTF-16 units, as the card does.
        Case('255 units with a line break', ['CARD', 'OUT', '--message', long_line + '\n'],
             stored=long_line.encode() + b'\r\n'),
        Case('256 units', ['CARD', 'OUT', '--message', long_line + 'x\n'], code=2,
             stderr=['--message: the message is 256 UTF-16 units long', 'a line break counts two']),
        Case('255 characters of two UTF-8 bytes', ['CARD', 'OUT', '--message', 'é' * 255],
             stored=b'\xe9' * 255),
        Case('255 Cyrillic characters', ['CARD', 'OUT', '--message', 'ж' * 255],
             stored=UTF8_MARK + 'ж'.encode() * 255),
        Case('256 Cyrillic characters', ['CARD', 'OUT', '--message', 'ж' * 256], code=2,
             stderr=['256 UTF-16 units']),
        Case('a character outside the BMP counts two', ['CARD', 'OUT', '--message', 'ж' * 254 + '🎄'], code=2,
             stderr=['256 UTF-16 units', 'beyond U+FFFF']),
        Case('a long message file is named', ['CARD', 'OUT', '--message-file', 'MSG'], code=2,
             message_file=b'y' * 300 + b'\n',
             stderr=[os.path.join(work, 'message.txt') + ': the message is 300 UTF-16 units']),
        # Printing: UTF-8 with a final line end, or the stored bytes.
        Case('print as UTF-8', ['--print-message', 'CARD'],
             stdout='Joyeux Noël\n---------------------\n\n'.encode()),
        Case('print the stored bytes', ['--encoding=cp1252', '--print-message', 'CARD'],
             stdout=b'Joyeux No\xebl\r\n---------------------\r\n'),
        Case('print a signed card', ['--print-message', 'SIGNED'],
             stdout='Joyeux Noël\n---------------------\n\n'.encode()),
        Case('print a card with an overlay', ['--print-message', 'OVERLAY'],
             stdout='Joyeux Noël\n---------------------\n\n'.encode()),
        Case('a signed card is not rewritten', ['SIGNED', 'OUT', '--message', 'Hi'], code=2,
             stderr=['signed']),
        Case('print every Windows-1252 character', ['--print-message', 'EVERY'],
             stdout=EVERY_CHARACTER.encode('utf-8') + b'\n'),
        Case('print a byte Windows-1252 leaves undefined', ['--print-message', 'UNDEFINED'], code=2,
             stderr=['line 1, column 3: byte 0x81 is undefined']),
        Case('print UTF-8 that is not', ['--print-message', 'BADUTF8'], code=2,
             stderr=['the greeting at line 1, column 1: byte 0xD0 is not UTF-8', '--encoding cp1252']),
        Case('print a UTF-8 greeting', ['--print-message', 'CYRILLIC'], stdout='С Рождеством!\nЁлка\n'.encode()),
        Case('print a UTF-8 greeting\'s stored bytes', ['--encoding', 'cp1252', '--print-message', 'CYRILLIC'],
             stdout=UTF8_MARK + 'С Рождеством!\r\nЁлка'.encode()),
        # Errors carry the system's reason.
        Case('missing INPUT', ['MISSING', 'OUT', '--message', 'Hi'], code=2,
             stderr=[os.path.join(work, 'missing.exe') + ': No such file or directory']),
        Case('missing message file', ['CARD', 'OUT', '--message-file', 'MISSING'], code=2,
             stderr=['missing.exe: No such file or directory']),
        Case('a folder as message file', ['CARD', 'OUT', '--message-file', 'WORK'], code=2,
             stderr=['Is a directory']),
        Case('print a file without a greeting', ['--print-message', 'MSG'], code=2, message_file=b'hello',
             stderr=['message.txt: not an executable']),
    ]


def wine_cases():
    noel = 'Joyeux Noël'
    return [
        Case('--help', ['--help'], stdout=re.compile(rb'usage: cardling-personalise .*\r\n', re.S)),
        Case('UTF-16 argument', ['CARD', 'OUT', '--message', noel + '\n€'], stored=b'Joyeux No\xebl\r\n\x80'),
        Case('a character Windows-1252 lacks', ['CARD', 'OUT', '--message', 'Wesołych Świąt'],
             stored=UTF8_MARK + 'Wesołych Świąt'.encode()),
        Case('an error in UTF-8 on a pipe', ['OLD', 'OUT', '--message', 'Wesołych Świąt'], code=2,
             stderr=['"ł" (U+0142)', 'MessageEncodings']),
        Case('print UTF-8 to a pipe', ['--print-message', 'CYRILLIC'],
             stdout='С Рождеством!\r\nЁлка\r\n'.encode()),
        Case('a path outside the ANSI code page', ['CARD', 'carte-Noël-東京.exe', '--message', 'Hi'],
             output='carte-Noël-東京.exe', stored=b'Hi'),
        Case('UTF-8 file', ['CARD', 'OUT', '--message-file', 'MSG'], message_file='Noël\r\n'.encode(),
             stored=b'No\xebl'),
        Case('message from stdin', ['CARD', 'OUT', '--message-file', '-'], stdin='a\nNoël\n'.encode(),
             stored=b'a\r\nNo\xebl'),
        Case('print as UTF-8, Windows line ends', ['--print-message', 'CARD'],
             stdout='Joyeux Noël\r\n---------------------\r\n\r\n'.encode()),
        Case('print the stored bytes', ['--encoding', 'cp1252', '--print-message', 'CARD'],
             stdout=b'Joyeux No\xebl\r\n---------------------\r\n'),
    ]


def check_greetings(tool, paths, work, wine):
    """Each greeting, given as UTF-8 (in a file, and on the command line),
    is stored in the card's form and printed back as it was given."""
    line_end = '\r\n' if wine else '\n'
    for label, text in GREETINGS:
        out = os.path.join(work, 'greeting.exe')
        with open(paths['MSG'], 'wb') as f:
            f.write(text.encode() + b'\n')
        for how in (['--message-file', paths['MSG']], ['--message', text]):
            if os.path.exists(out):
                os.remove(out)
            result = subprocess.run(tool + [paths['CARD'], out] + how, capture_output=True, timeout=60)
            expect(result.returncode == 0 and not result.stderr, '%s %s: exit %d %r' %
                   (label, how[0], result.returncode, result.stderr))
            expect(stored_greeting(out) == stored_form(text), '%s %s: stored %r' %
                   (label, how[0], stored_greeting(out)))
        printed = subprocess.run(tool + ['--print-message', out], capture_output=True, timeout=60)
        expect(printed.stdout == (text.replace('\r\n', '\n') + '\n').replace('\n', line_end).encode(),
               '%s: printed as UTF-8, got %r' % (label, printed.stdout))


def check_console(tool, paths):
    """On a console (Wine makes one for a terminal, here the pseudo-terminal
    of script(1)) the text arrives as UTF-16 and is shown as it is, whatever
    the console's code page; escape sequences of the terminal aside."""
    command = ' '.join(shlex.quote(part) for part in tool + ['--print-message', paths['CYRILLIC']])
    shown = subprocess.run(['script', '-qec', command, '/dev/null'], capture_output=True, timeout=120,
                           stdin=subprocess.DEVNULL)
    text = re.sub(rb'\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07', b'', shown.stdout).decode('utf-8', 'replace')
    expect(shown.returncode == 0 and 'Рождеством' in text and 'Ёлка' in text,
           'a console shows the greeting as written: %r' % text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--card', required=True)
    parser.add_argument('--work', required=True)
    parser.add_argument('--version', required=True)
    parser.add_argument('--wine', action='store_true')
    parser.add_argument('tool')
    args = parser.parse_args()

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    paths = {'CARD': os.path.abspath(args.card), 'MSG': os.path.join(work, 'message.txt'),
             'MISSING': os.path.join(work, 'missing.exe'), 'WORK': work}
    with open(args.card, 'rb') as f:
        card = f.read()
    for name, data in (('SIGNED', signed_looking(args.card)), ('OVERLAY', card + b'appended'),
                       ('OLD', made_before(args.card)), ('BARE', without_version(args.card)),
                       ('UNDEFINED', None), ('EVERY', None), ('CYRILLIC', None)):
        paths[name] = os.path.join(work, name.lower() + '.exe')
        if data is not None:
            with open(paths[name], 'wb') as f:
                f.write(data)

    if args.wine:
        tool = ['wine', args.tool]
        cases = wine_cases()
        # Wine reads the command line in the locale's character set.
        os.environ.update(LANG='C.UTF-8', LC_ALL='C.UTF-8')
    else:
        tool = [os.path.abspath(args.tool)]
        cases = host_cases(args.version, work)
        # Cards whose greeting holds a byte Windows-1252 leaves undefined,
        # and every byte it defines.
        for name, greeting in (('UNDEFINED', b'ab\x81'), ('EVERY', EVERY_CHARACTER.encode('cp1252'))):
            subprocess.run(tool + ['--encoding', 'cp1252', args.card, paths[name], '--message', greeting], check=True)
    # A card whose greeting is stored as UTF-8.
    with open(paths['MSG'], 'wb') as f:
        f.write('С Рождеством!\nЁлка\n'.encode())
    subprocess.run(tool + [args.card, paths['CYRILLIC'], '--message-file', paths['MSG']], check=True)
    # The same with a byte of it broken, as no writer stores it.
    with open(paths['CYRILLIC'], 'rb') as f:
        cyrillic = f.read()
    paths['BADUTF8'] = os.path.join(work, 'bad-utf8.exe')
    with open(paths['BADUTF8'], 'wb') as f:
        f.write(cyrillic.replace(UTF8_MARK + 'С'.encode(), UTF8_MARK + b'\xd0A', 1))
    for case in cases:
        run_case(tool, case, paths, work)
    check_greetings(tool, paths, work, args.wine)
    if args.wine:
        check_console(tool, paths)

    if not args.wine:
        # What --print-message prints comes back unchanged through --message-file.
        printed = subprocess.run(tool + ['--print-message', args.card], capture_output=True, check=True)
        with open(paths['MSG'], 'wb') as f:
            f.write(printed.stdout)
        out = os.path.join(work, 'round-trip.exe')
        subprocess.run(tool + [args.card, out, '--message-file', paths['MSG']], check=True)
        expect(stored_greeting(out) == stored_greeting(args.card), 'print and write back: same greeting')
        with open(out, 'rb') as f:
            expect(f.read() == card, 'print and write back: the very same card')
        if os.path.exists('/dev/full'):
            with open('/dev/full', 'wb') as full_device:
                full = subprocess.run(tool + ['--print-message', args.card], stdout=full_device,
                                      stderr=subprocess.PIPE)
            expect(full.returncode == 2 and b'standard output: No space left on device' in full.stderr,
                   'a failed write to stdout is reported: %r' % full.stderr)

    print('%d cases' % len(cases))
    if failures:
        print('%d failures' % len(failures))
        return 1
    print('all checks passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
