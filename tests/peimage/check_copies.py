#!/usr/bin/python3
"""Independent checks of rewritten executables, with pefile as the reader.

  check_copies.py --host HOST --exe EXE --copies DIR --work DIR FIXTURE...

1. Every copy listed in DIR/manifest.txt (written by the ExeImage test) has
   consistent headers and every resource but its greeting unchanged.
2. The personaliser, built for Linux (HOST) and for Windows (EXE, run under
   Wine), writes identical copies that pass the same checks and greet with
   their new message under Wine; it refuses bad input with exit code 2 and one
   line on stderr and writes nothing; usage errors exit with 1.
Runs inside scripts/wine-rig, which provides `wine`.
"""
import argparse
import glob
import os
import random
import re
import resource
import signal
import struct
import subprocess
import sys

import pefile

GREETING = b'Joyeux No\xebl\r\n---------------------\r\n'
failures = []


def fail(what):
    failures.append(what)
    print('FAIL: ' + what)


def expect(condition, what):
    if not condition:
        fail(what)


def align_up(value, alignment):
    return (value + alignment - 1) // alignment * alignment


def resources(pe):
    """(type, name, language) -> bytes, in tree order."""
    found = {}
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        type_key = str(type_entry.name) if type_entry.name else type_entry.id
        for name_entry in type_entry.directory.entries:
            name_key = str(name_entry.name) if name_entry.name else name_entry.id
            for language in name_entry.directory.entries:
                data = language.data.struct
                found[(type_key, name_key, language.id)] = pe.get_data(data.OffsetToData, data.Size)
    return found


def section_named(pe, name):
    for section in pe.sections:
        if section.Name.rstrip(b'\0') == name:
            return section
    return None


def check_copy(label, copy_path, original_path, message):
    with open(copy_path, 'rb') as f:
        copy_bytes = f.read()
    with open(original_path, 'rb') as f:
        original_bytes = f.read()
    pe, original = pefile.PE(data=copy_bytes), pefile.PE(data=original_bytes)
    opt, before = pe.OPTIONAL_HEADER, original.OPTIONAL_HEADER
    fa, sa = opt.FileAlignment, opt.SectionAlignment

    # Sections: in the same order, aligned, their raw data back to back in
    # the file as before, each untouched section's bytes unchanged.
    expect(len(pe.sections) == len(original.sections), label + ': section count')
    for index, (s, o) in enumerate(zip(pe.sections, original.sections)):
        name = s.Name.rstrip(b'\0').decode()
        expect(s.Name == o.Name, label + ': section names')
        expect(s.VirtualAddress % sa == 0, label + ': %s virtual address aligned' % name)
        expect(s.SizeOfRawData % fa == 0 and s.PointerToRawData % fa == 0,
               label + ': %s raw data aligned' % name)
        if name != '.rsrc':
            expect(s.get_data() == o.get_data(), label + ': %s bytes unchanged' % name)
            expect(s.Misc_VirtualSize == o.Misc_VirtualSize, label + ': %s virtual size' % name)
        if index + 1 < len(pe.sections):
            n, on = pe.sections[index + 1], original.sections[index + 1]
            gap = n.VirtualAddress - align_up(s.VirtualAddress + s.Misc_VirtualSize, sa)
            original_gap = on.VirtualAddress - align_up(o.VirtualAddress + o.Misc_VirtualSize, sa)
            expect(gap == original_gap and gap >= 0, label + ': %s followed at the same distance' % name)
            if n.SizeOfRawData and o.SizeOfRawData:
                expect(n.PointerToRawData - (s.PointerToRawData + s.SizeOfRawData) ==
                       on.PointerToRawData - (o.PointerToRawData + o.SizeOfRawData),
                       label + ': raw data after %s in place' % name)
    last = pe.sections[-1]
    expect(opt.SizeOfImage == align_up(last.VirtualAddress + last.Misc_VirtualSize, sa) or
           opt.SizeOfImage - before.SizeOfImage ==
           align_up(last.VirtualAddress + last.Misc_VirtualSize, sa) -
           align_up(original.sections[-1].VirtualAddress + original.sections[-1].Misc_VirtualSize, sa),
           label + ': SizeOfImage')
    rsrc, orsrc = section_named(pe, b'.rsrc'), section_named(original, b'.rsrc')
    expect(opt.SizeOfInitializedData - before.SizeOfInitializedData ==
           rsrc.SizeOfRawData - orsrc.SizeOfRawData, label + ': SizeOfInitializedData')
    expect(rsrc.SizeOfRawData == align_up(rsrc.Misc_VirtualSize, fa), label + ': .rsrc raw size')
    # A file without a checksum keeps none; any other carries the right one.
    expected_checksum = 0 if before.CheckSum == 0 else pe.generate_checksum()
    expect(opt.CheckSum == expected_checksum,
           label + ': checksum %#x, expected %#x' % (opt.CheckSum, expected_checksum))

    # Every data directory still points at the same place of its section.
    for d, od in zip(opt.DATA_DIRECTORY, before.DATA_DIRECTORY):
        if not od.VirtualAddress:
            expect(not d.VirtualAddress, label + ': ' + d.name)
            continue
        s, o = pe.get_section_by_rva(d.VirtualAddress), original.get_section_by_rva(od.VirtualAddress)
        expect(s is not None and s.Name == o.Name and
               d.VirtualAddress - s.VirtualAddress == od.VirtualAddress - o.VirtualAddress,
               label + ': ' + d.name + ' in place')
        if d.name != 'IMAGE_DIRECTORY_ENTRY_RESOURCE':
            expect(d.Size == od.Size, label + ': ' + d.name + ' size')
    resource_dir = opt.DATA_DIRECTORY[2]
    expect(resource_dir.Size - rsrc.Misc_VirtualSize ==
           before.DATA_DIRECTORY[2].Size - orsrc.Misc_VirtualSize, label + ': resource size')

    # Other header fields unchanged.
    changing = {'SizeOfImage', 'SizeOfInitializedData', 'CheckSum'}
    for field in before.__keys__:
        key = field[0]
        if key not in changing:
            expect(getattr(opt, key) == getattr(before, key), label + ': ' + key)

    # What follows the sections: exactly the COFF symbol and string table.
    raw_end = max(s.PointerToRawData + s.SizeOfRawData for s in pe.sections)
    original_end = max(s.PointerToRawData + s.SizeOfRawData for s in original.sections)
    expect(copy_bytes[raw_end:] == original_bytes[original_end:], label + ': file tail')
    if original.FILE_HEADER.PointerToSymbolTable:
        expect(pe.FILE_HEADER.PointerToSymbolTable == raw_end, label + ': PointerToSymbolTable')

    # Relocations still name the same places.
    if hasattr(original, 'DIRECTORY_ENTRY_BASERELOC'):
        targets = [(e.rva, e.type) for b in pe.DIRECTORY_ENTRY_BASERELOC for e in b.entries]
        original_targets = [(e.rva, e.type) for b in original.DIRECTORY_ENTRY_BASERELOC for e in b.entries]
        expect(targets == original_targets, label + ': relocations')

    # Resources: the same keys, the greeting new, every other one unchanged.
    now, then = resources(pe), resources(original)
    expect(list(now) == list(then), label + ': resource keys')
    greeting = next(k for k in then if k[0] == 'MSGTEXT' and k[1] == 101)
    for key, data in then.items():
        if key == greeting:
            expect(now.get(key) == message, label + ': new greeting')
        else:
            expect(now.get(key) == data, label + ': resource %r unchanged' % (key,))


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, timeout=60, **kwargs)


def greets(path, message, label):
    result = run(['wine', path])
    expect(result.returncode == 0 and result.stdout == message,
           label + ': greets with its message under Wine (got %r)' % result.stdout[:40])


def personalisers(args):
    """How to run each build: the Linux one directly, the Windows one under Wine."""
    return [('linux', [args.host]), ('windows', ['wine', args.exe])]


def check_personaliser(args):
    work = args.work
    os.makedirs(work, exist_ok=True)
    messages = [
        ('lf', b'Joyeux No\xebl\n---------------------\n', GREETING),
        ('long', b'x' * 255, b'x' * 255),
        ('short', b'Hi!', b'Hi!'),
        ('forty', b'4' * 40, b'4' * 40),
    ]
    for fixture in args.fixtures:
        base = os.path.splitext(os.path.basename(fixture))[0]
        for kind, text, stored in messages:
            label = '%s/%s' % (base, kind)
            message_file = os.path.join(work, 'message.txt')
            with open(message_file, 'wb') as f:
                f.write(text + b'\n')  # an editor's final line end, not part of the message
            outputs = []
            for build, command in personalisers(args):
                output = os.path.join(work, '%s-%s-%s.exe' % (base, kind, build))
                if os.path.exists(output):
                    os.remove(output)
                # The Linux build takes the text as an argument, the Windows
                # one from a file, as Windows-1252 bytes (Wine would recode
                # arguments).
                option = ['--message', text] if build == 'linux' else ['--message-file', message_file]
                result = run(command + ['--encoding', 'cp1252', fixture, output] + option)
                expect(result.returncode == 0, '%s: %s personaliser exit %d %r' %
                       (label, build, result.returncode, result.stderr))
                outputs.append(output)
                printed = run(command + ['--encoding', 'cp1252', '--print-message', output])
                expect(printed.returncode == 0 and printed.stdout == stored,
                       '%s: %s --print-message' % (label, build))
            if not all(os.path.exists(o) for o in outputs):
                continue
            with open(outputs[0], 'rb') as a, open(outputs[1], 'rb') as b:
                expect(a.read() == b.read(), label + ': both builds write the same copy')
            check_copy(label, outputs[0], fixture, stored)
            greets(outputs[0], stored, label)
            if kind == 'lf':
                with open(outputs[0], 'rb') as a, open(fixture, 'rb') as b:
                    expect(a.read() == b.read(), label + ': its own greeting gives the same file')

    check_refusals(args, work)
    check_utf8_greetings(args, work)


def check_utf8_greetings(args, work):
    """A greeting that needs UTF-8: both builds write the same copy of the
    card, stored behind the mark, and refuse every fixture, which (like any
    card made before) lists no utf-8 in its version resource or has none,
    writing nothing."""
    text = 'С Рождеством! 圣诞快乐 🎄'
    stored = b'\xef\xbb\xbf' + text.encode()
    message_file = os.path.join(work, 'utf8-message.txt')
    with open(message_file, 'wb') as f:
        f.write(text.encode() + b'\n')
    for card in args.also:
        outputs = []
        for build, command in personalisers(args):
            output = os.path.join(work, 'card-utf8-%s.exe' % build)
            if os.path.exists(output):
                os.remove(output)
            result = run(command + [card, output, '--message-file', message_file])
            expect(result.returncode == 0, 'card/utf-8: %s personaliser exit %d %r' %
                   (build, result.returncode, result.stderr))
            outputs.append(output)
        if all(os.path.exists(o) for o in outputs):
            with open(outputs[0], 'rb') as a, open(outputs[1], 'rb') as b:
                expect(a.read() == b.read(), 'card/utf-8: both builds write the same copy')
            check_copy('card/utf-8', outputs[0], card, stored)
    for fixture in args.fixtures:
        base = os.path.splitext(os.path.basename(fixture))[0]
        for build, command in personalisers(args):
            label = '%s/utf-8, %s personaliser' % (base, build)
            output = os.path.join(work, '%s-utf8-%s.exe' % (base, build))
            if os.path.exists(output):
                os.remove(output)
            result = run(command + [fixture, output, '--message-file', message_file])
            lines = result.stderr.decode('utf-8', 'replace').splitlines()
            expect(result.returncode == 2 and len(lines) == 1 and 'MessageEncodings' in lines[0] and
                   '"С" (U+0421)' in lines[0], label + ': refused, naming the reason: %r' % lines)
            expect(not os.path.exists(output) and not glob.glob(glob.escape(output) + '.*.partial'),
                   label + ': nothing written')


def bad_inputs(fixture):
    with open(fixture, 'rb') as f:
        good = f.read()
    pe = pefile.PE(data=good)
    opt = pe.OPTIONAL_HEADER.get_file_offset()
    rsrc = pe.get_offset_from_rva(pe.OPTIONAL_HEADER.DATA_DIRECTORY[2].VirtualAddress)
    pe32_plus = bytearray(good)
    pe32_plus[opt:opt + 2] = struct.pack('<H', 0x20B)
    outside = bytearray(good)
    outside[rsrc + 20:rsrc + 24] = struct.pack('<I', 0x80000000 | 0x7FFF0000)
    random.seed(3)
    return [
        ('truncated', good[:len(good) // 3], 'outside the file'),
        ('random bytes', bytes(random.getrandbits(8) for _ in range(4096)), 'no MZ'),
        ('PE32+', bytes(pe32_plus), 'PE32+'),
        ('an overlay', good + b'appended', 'overlay'),
        ('a resource table outside its section', bytes(outside), 'outside the resource section'),
        ('not an executable', b'hello\n', 'no MZ'),
    ]


def check_inputs_are_bounded(build, command, work):
    """Inputs over the limit are refused before they fill memory."""
    huge = os.path.join(work, 'huge.exe')
    with open(huge, 'wb') as f:
        f.truncate(40 << 20)  # sparse: no disk space taken
    inputs = [huge] + (['/dev/zero'] if build == 'linux' else [])
    for source in inputs:
        for arguments in ([source, os.path.join(work, 'from-huge.exe'), '--message', 'Hi'],
                          ['--print-message', source]):
            result = run(command + arguments)
            lines = result.stderr.decode('latin-1').splitlines()
            expect(result.returncode == 2 and len(lines) == 1 and 'larger than 32 MB' in lines[0],
                   '%s personaliser: %s refused as too large (%d %r)' %
                   (build, source, result.returncode, lines))
    os.remove(huge)


def check_staging(build, command, fixture, work):
    """The copy is staged under a unique name: an OUTPUT.partial that exists
    is someone else's file, and a link at OUTPUT is replaced, not followed."""
    output = os.path.join(work, 'staged.exe')
    others = output + '.partial'
    for path in (output, others):
        if os.path.lexists(path):
            os.remove(path)
    with open(others, 'wb') as f:
        f.write(b'not ours')
    result = run(command + [fixture, output, '--message', 'Hi'])
    expect(result.returncode == 0, build + ' personaliser: writes beside an existing OUTPUT.partial')
    with open(others, 'rb') as f:
        expect(f.read() == b'not ours', build + ' personaliser: OUTPUT.partial left alone')
    os.remove(others)
    # A staging file whose writer is gone is removed by the next write; a
    # copy of one, named like it, is somebody's file and stays.
    for target in (output, os.path.join(work, 'Открытка €.exe')):
        stale = target + '.7ffffff0-0.partial'
        copied = stale + ' copy'
        for path in (stale, copied):
            with open(path, 'wb') as f:
                f.write(b'left behind')
        result = run(command + [fixture, target, '--message', 'Hi'])
        label = '%s personaliser, %s' % (build, os.path.basename(target))
        expect(result.returncode == 0 and not os.path.exists(stale), label + ': a stale staging file is removed')
        expect(os.path.exists(copied), label + ': a file named like a staging file is left alone')
        os.remove(copied)
    if build != 'linux':
        return
    pointed = os.path.join(work, 'pointed-to.txt')
    with open(pointed, 'wb') as f:
        f.write(b'the link\'s file')
    os.remove(output)
    os.symlink(pointed, output)
    result = run(command + [fixture, output, '--message', 'Hi'])
    expect(result.returncode == 0 and not os.path.islink(output), build + ' personaliser: a link at OUTPUT is replaced')
    with open(pointed, 'rb') as f:
        expect(f.read() == b'the link\'s file', build + ' personaliser: the linked file is untouched')
    os.remove(pointed)


def limit_file_size():
    """Writes past 16 KB fail, as on a full disk (with the signal ignored,
    the write fails instead of ending the process)."""
    resource.setrlimit(resource.RLIMIT_FSIZE, (16 * 1024, resource.RLIM_INFINITY))
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)


def check_write_errors(build, command, fixture, work):
    """A copy that can't be written says why, in the system's words, and
    leaves nothing behind."""
    missing = os.path.join(work, 'no such folder', 'copy.exe')
    too_big = os.path.join(work, 'too-big.exe')
    cases = [('a missing folder', missing, {}, 'No such file or directory'),
             ('writes that fail part way', too_big, {'preexec_fn': limit_file_size}, 'File too large')]
    for label, output, how, linux_reason in cases:
        label = '%s personaliser, %s' % (build, label)
        result = run(command + [fixture, output, '--message', 'Hi'], **how)
        lines = result.stderr.decode('utf-8', 'replace').splitlines()
        said = re.fullmatch(r'.*: the copy could not be written: (.+)', lines[0]) if len(lines) == 1 else None
        expect(result.returncode == 2 and said, label + ': one line with the reason, got %r' % lines)
        if said and build == 'linux':
            expect(said.group(1) == linux_reason, label + ': the reason is %r' % said.group(1))
        expect(not os.path.exists(output) and not glob.glob(glob.escape(output) + '.*.partial'),
               label + ': nothing left')


def check_refusals(args, work):
    fixture = args.fixtures[0]
    for build, command in personalisers(args):
        for label, data, reason in bad_inputs(fixture):
            label = '%s personaliser, %s' % (build, label)
            bad = os.path.join(work, 'bad.exe')
            with open(bad, 'wb') as f:
                f.write(data)
            output = os.path.join(work, 'refused.exe')
            for existing in (None, b'kept as it was'):
                if os.path.exists(output):
                    os.remove(output)
                if existing:
                    with open(output, 'wb') as f:
                        f.write(existing)
                result = run(command + [bad, output, '--message', 'Hello'])
                lines = result.stderr.decode('latin-1').splitlines()
                expect(result.returncode == 2, label + ': exit code %d' % result.returncode)
                expect(len(lines) == 1 and reason in lines[0], label + ': one line naming the reason %r' % lines)
                if existing:
                    with open(output, 'rb') as f:
                        expect(f.read() == existing, label + ': OUTPUT left as it was')
                else:
                    expect(not os.path.exists(output), label + ': nothing written')
                expect(not glob.glob(glob.escape(output) + '.*.partial'), label + ': no staging file left')
            with open(bad, 'rb') as f:
                expect(f.read() == data, label + ': INPUT unchanged')

        check_inputs_are_bounded(build, command, work)
        check_staging(build, command, fixture, work)
        check_write_errors(build, command, fixture, work)

        same = os.path.join(work, 'same-file.exe')
        with open(fixture, 'rb') as f, open(same, 'wb') as g:
            g.write(f.read())
        result = run(command + [same, same, '--message', 'Hello'])
        expect(result.returncode == 2, build + ': OUTPUT naming INPUT is refused')
        with open(fixture, 'rb') as f, open(same, 'rb') as g:
            expect(f.read() == g.read(), build + ': INPUT unchanged when named as OUTPUT')
        result = run(command + [fixture, os.path.join(work, 'long.exe'), '--message', 'x' * 256])
        expect(result.returncode == 2, build + ': a message over 255 bytes is refused')

        usage = [[], [fixture], [fixture, same], ['--bogus', fixture, same],
                 [fixture, same, '--message', 'a', '--message-file', same],
                 [fixture, same, '--message'], ['--print-message'],
                 ['--print-message', fixture, same]]
        for arguments in usage:
            result = run(command + arguments)
            expect(result.returncode == 1, '%s: usage error for %r gives 1, not %d' %
                   (build, arguments, result.returncode))
            expect(len(result.stderr.splitlines()) == 1, '%s: usage error for %r in one line' %
                   (build, arguments))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--host', required=True)
    parser.add_argument('--exe', required=True)
    parser.add_argument('--copies', required=True)
    parser.add_argument('--work', required=True)
    parser.add_argument('--also', action='append', default=[],
                        help='another original named in the manifest, not run')
    parser.add_argument('fixtures', nargs='+')
    args = parser.parse_args()

    by_name = {os.path.basename(f): f for f in args.fixtures + args.also}
    # The build's fixed-point pass leaves the shipped files with a correct
    # checksum, as the linker wrote it.
    for original in by_name.values():
        pe = pefile.PE(original)
        expect(pe.OPTIONAL_HEADER.CheckSum == pe.generate_checksum(),
               '%s: checksum %#x, expected %#x' % (os.path.basename(original), pe.OPTIONAL_HEADER.CheckSum,
                                                   pe.generate_checksum()))
    with open(os.path.join(args.copies, 'manifest.txt')) as manifest:
        listed = [line.split() for line in manifest if line.strip()]
    for copy, original, message in listed:
        check_copy(copy, os.path.join(args.copies, copy), by_name[original], bytes.fromhex(message))
    print('checked %d copies written by ExeImage' % len(listed))

    check_personaliser(args)
    if failures:
        print('%d failures' % len(failures))
        return 1
    print('all checks passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
