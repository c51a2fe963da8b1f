// A scene that only lends its sprites a display factor, so that sprite tests
// run at any factor whatever the screen's DPI.
#pragma once

#include "stage/scene.h"

class ScaledScene : public Scene {
public:
    explicit ScaledScene(int factor) : Scene(GetModuleHandleA(nullptr), nullptr, nullptr) { scale = factor; }
    int Tick() override { return 0; }
};
