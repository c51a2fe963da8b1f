#include "stage/figure_sprite.h"

// Frames of the dance sheet, each held 2 ticks: arms up, swaying, a hop, a
// turn, a jump, a curtsy and a wave.
static const int kDanceSequence[] = {0, 1,  2,  3,  4,  3,  4,  3,  4,  4,  4,  5,  6,  6,  6,  2,  7,  8,
                                     9, 10, 11, 11, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
constexpr int kDanceLength = int(sizeof(kDanceSequence) / sizeof(kDanceSequence[0]));
constexpr int kWalkCycle = 7;  // frames per stride cycle
constexpr int kStepX = 8;      // picture pixels per walking tick
constexpr int kStandTicks = 10;

FigureSprite::FigureSprite(Scene* owner, HINSTANCE instance, int initialState) : Sprite(owner, instance, 0) {
    stepX = kStepX * scale;
    // Frame size first, off-screen; all three sheets are decoded before she
    // is ever shown.
    SetBounds(-kFrameWidth * scale, -kFrameHeight * scale, kFrameWidth * scale, kFrameHeight * scale);
    SetImage(kDanceSheet, kImageKindFig);
    SetImage(kWalkRightSheet, kImageKindFig);
    SetState(initialState);
}

FigureSprite::~FigureSprite() = default;

void FigureSprite::SetState(int newState) {
    state = newState;
    frameOffset = 0;
    frameBase = 0;
    switch (newState) {
    case kFigureWalkLeft:
        SetImage(kWalkLeftSheet, kImageKindFig);
        frameOffset = 3;
        counter = walkLeftCycles;
        break;
    case kFigureStand:
        SetImage(kDanceSheet, kImageKindFig);
        counter = kStandTicks;
        break;
    case kFigureDance:
        SetImage(kDanceSheet, kImageKindFig);
        counter = 0;
        holdCounter = 2;
        break;
    case kFigureWalkRight:
        SetImage(kWalkRightSheet, kImageKindFig);
        counter = walkRightCycles;
        break;
    default:
        break;
    }
}

int FigureSprite::Tick() {
    switch (state) {
    case kFigureWalkLeft:
        frameOffset = (frameOffset + 1) % kWalkCycle;
        if (frameOffset == 2 && --counter == 0) {
            SetState(kFigureStand);
            nextState = kFigureDance;
            // The step that ends the walk is a single picture pixel, not a stride.
            return PackDelta(-scale, 0);
        }
        return PackDelta(-stepX, 0);
    case kFigureStand:
        if (--counter == 0) {
            SetState(nextState);
        }
        return 0;
    case kFigureDance:
        if (--holdCounter != 0) {
            return 0;
        }
        holdCounter = 2;
        if (++counter == kDanceLength) {
            SetState(kFigureWalkRight);
        } else {
            frameOffset = kDanceSequence[counter];
        }
        return 0;
    case kFigureWalkRight:
        frameOffset = (frameOffset + 1) % kWalkCycle;
        if (frameOffset == 0 && --counter == 0) {
            Hide();
            SetState(kSpriteFinished);
        }
        return PackDelta(stepX, 0);
    default:
        return 0;
    }
}

int FigureSprite::WalkLeftDistance() const {
    // The first count comes after 6 ticks, then one every cycle; every tick
    // but the last is a full step.
    int ticks = kWalkCycle * walkLeftCycles - 1;
    return (ticks - 1) * stepX + scale;
}

void FigureSprite::FitWalk(int room) {
    while (walkRightCycles > 1 && WalkLeftDistance() > room) {
        walkLeftCycles--;
        walkRightCycles--;
    }
    if (state == kFigureWalkLeft) {
        counter = walkLeftCycles;
    }
}
