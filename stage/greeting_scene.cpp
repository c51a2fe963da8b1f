#include "stage/greeting_scene.h"

#include <new>

#include "gfx/display_scale.h"
#include "stage/figure_sprite.h"
#include "stage/gift_box_sprite.h"

// The scene's script lives in the directory of its character set, which
// names the set in the card's links.
static const char kGreetingScript[] = "scenes\\xgirl\\GRLSCENE";

// What the show needs above the floor, in picture pixels: the tag, 260 wide
// and centred on the box, reaches 210 above the floor; the box and the
// figure, her shortest walk included, stay inside that.
constexpr SIZE kShowSize = {260, 210};

GreetingScene::GreetingScene(HINSTANCE instance, HWND hostWindow, void* userData)
    : MessageScene(instance, hostWindow, userData, "vic1", kGreetingScript) {
    // Before any sprite exists: they take the factor when they are made.
    scale = ScaleToFit(scale, kShowSize, {screenWidth, floorY});
    figure = new FigureSprite(this, instance, kFigureWalkLeft);
    figure->Hide();
    giftBox = new GiftBoxSprite(this, instance, kBoxClosed);
    // Centred, its bottom edge 40 picture pixels above the floor.
    int k = giftBox->scale;
    giftBox->SetBounds((screenWidth - kFrameWidth * k) / 2, floorY - 190 * k, kFrameWidth * k, kFrameHeight * k);
    giftBox->SetMessage(messageText);
    AddSprite(giftBox);
    AddSprite(figure);
}

int GreetingScene::GetSpriteCount() {
    return 2;
}

Sprite* GreetingScene::GetSprite(int index) {
    if (index == 0) {
        return giftBox;
    }
    return figure;
}

int GreetingScene::Tick() {
    // Once finished, the figure must not be placed and shown again.
    if (finished) {
        return 0;
    }
    if (giftBox->state == kSpriteFinished && figure->state == kSpriteFinished) {
        Finish();
        return 0;
    }
    MoveSprite(giftBox, giftBox->Tick());
    // Her turn comes when the box stands open and empty; she starts 17
    // picture pixels into it, where the rising character stood, and walks no
    // further left than the screen's edge.
    if (giftBox->state == kBoxEmpty && !figure->IsShown()) {
        RECT box;
        giftBox->GetScreenRect(&box);
        int k = figure->scale;
        int left = box.left + 17 * k;
        figure->SetBounds(left, box.top, kFrameWidth * k, kFrameHeight * k);
        figure->FitWalk(left);
        figure->Show();
    }
    if (!figure->IsShown()) {
        return 0;
    }
    MoveSprite(figure, figure->Tick());
    if (!figure->IsShown()) {
        giftBox->SetState(kBoxFetchingTag);
    }
    return 0;
}

Scene* CreateScene(HINSTANCE instance, HWND hostWindow, void* userData, int) {
    return new (std::nothrow) GreetingScene(instance, hostWindow, userData);
}
