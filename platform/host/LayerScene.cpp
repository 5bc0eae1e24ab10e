#include "LayerScene.h"

void LayerScene::startDisplay(FrameHandler handler, double frameInterval) {
    ticker_.start(std::move(handler), frameInterval);
}

void LayerScene::stopDisplay() {
    ticker_.stop();
}

void LayerScene::updateNow() {
    ticker_.tickNow();
}

void LayerScene::touch(TouchPhase phase, CGPoint pointInScreen) {
    if (touchHandler_)
        touchHandler_(phase, pointInScreen);
}

void LayerScene::keyDown(const std::string& key) {
    if (keyHandler_)
        keyHandler_(key);
}

void LayerScene::insertText(const std::string& text) {
    if (textHandler_)
        textHandler_(text);
}
