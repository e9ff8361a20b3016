#include "game/gamecore.h"

#include "framework/dibitmap.h"
#include "framework/fontlayer.h"
#include "framework/inputfeed.h"
#include "framework/random.h"
#include "framework/smashlayer.h"
#include "framework/spritelayer.h"
#include "game/gamephase.h"
#include "game/hiscorestore.h"
#include "game/mainwindow.h"
#include "game/openphase.h"
#include "game/rankingaddress.h"
#include "game/replaystore.h"
#include "game/screen.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int bitsPerPixel = 8;

// The sheet: the sprite strip (rows 0 to 15) over the font (rows 16 to 63).
constexpr const char* sheetResourceName = "bmp";
constexpr int sheetWidth = 512;
constexpr int stripHeight = 16;
constexpr int fontTop = 16;
constexpr int fontHeight = 48;
// The strip enlarged twice: cell k at x = 32k.
constexpr int spriteImageWidth = 2 * sheetWidth;
constexpr int spriteImageHeight = 2 * stripHeight;
constexpr int glyphSize = 16;
constexpr int firstGlyphCode = 32;
constexpr int glyphsPerSheetRow = sheetWidth / glyphSize;
constexpr int glyphCount = glyphsPerSheetRow * (fontHeight / glyphSize);

void appendSpriteLists(Morvane::SpriteLayer& layer, int count) {
  for (int i = 0; i < count; ++i) {
    layer.appendList();
  }
}

const Morvane::ReplayFile*& replayForNextRun() {
  static const Morvane::ReplayFile* replay = nullptr;
  return replay;
}

} // namespace

GameCore::GameCore() : mainWindow(std::make_unique<MainWindow>(this)) {}

GameCore::~GameCore() {
  if (windowOpened && playback == nullptr) {
    saveBestScore();
  }
  mainWindow.reset();
  smashLayer.reset();
}

void GameCore::initialize() {
  releasePhases();
  phaseCount = 2;
  phases = std::make_unique<std::unique_ptr<Morvane::Phase>[]>(phaseCount);
  phases[titlePhaseIndex] = std::make_unique<OpenPhase>(this);
  phases[gamePhaseIndex] = std::make_unique<GamePhase>(this);
  currentPhase = titlePhaseIndex;
  phases[currentPhase]->start();

  spriteLayer->clearLists();
  appendSpriteLists(*spriteLayer, 2);
  smashLayer->clearLists();
  smashLayer->appendList();

  smashLayer->gravity = 1.0;
  smashLayer->accelerationX = 0.0;
  smashLayer->accelerationY = 0.0;
  smashLayer->maxVelocityX = 4.0;
  smashLayer->minVelocityX = -4.0;
  smashLayer->maxVelocityY = 2.0;
  smashLayer->minVelocityY = -6.0;
}

void GameCore::switchPhase() {
  if (currentPhase == titlePhaseIndex) {
    currentPhase = gamePhaseIndex;
  } else if (currentPhase == gamePhaseIndex) {
    currentPhase = titlePhaseIndex;
    // A replay reads no file: its best score is the one its run started
    // with, raised by its own play.
    if (playback == nullptr) {
      std::uint32_t stored = hiScore;
      HiScoreStore::load(stored);
      savedHiScore = std::max(savedHiScore, stored);
      hiScore = std::max(hiScore, stored);
    }
  }
  // The dropped lists go with what they held: the sprite layer's only point
  // at the phases' actors, the smash layer's particles are its own.
  spriteLayer->clearLists();
  appendSpriteLists(*spriteLayer, 2);
  smashLayer->clearLists();
  smashLayer->appendList();
  phases[currentPhase]->start();
}

void GameCore::loadGraphics() {
  Morvane::DIBitmap sheet;
  sheet.loadResource(instance, sheetResourceName);

  backBuffer = std::make_unique<Morvane::DIBitmap>();
  backBuffer->create(Screen::width, Screen::height, bitsPerPixel);
  backBuffer->copyPalette(&sheet);

  auto spriteImage = std::make_unique<Morvane::DIBitmap>();
  spriteImage->create(spriteImageWidth, spriteImageHeight, bitsPerPixel);
  spriteImage->copyPalette(&sheet);
  sheet.stretchBlit(spriteImage.get(), 0, 0, spriteImageWidth, spriteImageHeight, 0, 0, sheetWidth,
                    stripHeight, Morvane::RasterOperation::sourceCopy);

  // The glyphs one under the other, each glyph's rows back to back: a glyph
  // drawn reads 4 cache lines of the picture, where side by side on the
  // sheet it read 16. Between frames the process sleeps, and the caches
  // have forgotten the font by the next frame.
  auto fontImage = std::make_unique<Morvane::DIBitmap>();
  fontImage->create(glyphSize, glyphCount * glyphSize, bitsPerPixel);
  fontImage->copyPalette(&sheet);
  for (int glyph = 0; glyph < glyphCount; ++glyph) {
    sheet.blit(fontImage.get(), 0, glyph * glyphSize, glyphSize, glyphSize,
               glyph % glyphsPerSheetRow * glyphSize,
               fontTop + glyph / glyphsPerSheetRow * glyphSize,
               Morvane::RasterOperation::sourceCopy);
  }

  spriteLayer = std::make_unique<Morvane::SpriteLayer>();
  spriteLayer->adoptSource(std::move(spriteImage));

  // The particles are pieces of the sprites: the smash layer draws from the
  // sprite layer's picture and mask, not from copies of them.
  smashLayer.reset();
  smashLayer = std::make_unique<Morvane::SmashLayer>();
  smashLayer->shareSource(*spriteLayer);

  fontLayer = std::make_unique<Morvane::FontLayer>();
  fontLayer->adoptSource(std::move(fontImage));
  fontLayer->glyphWidth = glyphSize;
  fontLayer->glyphHeight = glyphSize;
  fontLayer->firstChar = firstGlyphCode;
}

void GameCore::playOnNextRun(const Morvane::ReplayFile* replay) {
  replayForNextRun() = replay;
}

void GameCore::frame() {
  // A frame that the "invalid phasestate" box's own message loop runs is
  // held back, as the base frame holds back its part: it is no frame of the
  // run, and reads nothing.
  if (showingMessage()) {
    return;
  }
  Morvane::InputFeed::beginFrame(mainWindow->hwnd);
  if (playback == nullptr && hiScore > savedHiScore && !gameIsOver() &&
      !Morvane::InputFeed::windowHasFocus(mainWindow->hwnd)) {
    saveBestScore();
  }
  // A held game keeps its back buffer as the last frame left it, and shows
  // it again whole: the picture stays wherever the system has painted over
  // it. A frame in play or at the title shows only the bands written since
  // the last frame: the rest holds what the window shows already.
  const bool held = playHeld();
  if (!held) {
    compose();
    noticeGameOver();
  }
  announceScreen();

  Platform::DeviceContextHandle dc = Platform::windowDeviceContext(mainWindow->hwnd);
  if (dc == nullptr) {
    return; // the rows written stay noted for the next frame
  }
  const std::vector<Morvane::RowBand>& written = backBuffer->takeWrittenRows();
  if (held) {
    backBuffer->drawToDC(dc, 0, 0, Screen::width, Screen::height, 0, 0,
                         Morvane::RasterOperation::sourceCopy);
  } else {
    for (const Morvane::RowBand& band : written) {
      backBuffer->drawToDC(dc, band.left, band.top, band.right - band.left, band.bottom - band.top,
                           band.left, band.top, Morvane::RasterOperation::sourceCopy);
    }
  }
  Platform::releaseDeviceContext(mainWindow->hwnd, dc);
}

void GameCore::announceScreen() {
  const ShownScreen shown = currentPhase == titlePhaseIndex ? ShownScreen::title
                            : gameIsOver()                  ? ShownScreen::gameOver
                                                            : ShownScreen::play;
  if (shown == announcedScreen) {
    return;
  }
  announcedScreen = shown;
  if (shown == ShownScreen::title) {
    Platform::announce(mainWindow->hwnd, ("Best score " + std::to_string(hiScore)).c_str());
  } else if (shown == ShownScreen::gameOver) {
    Platform::announce(mainWindow->hwnd, ("Game Over. Score " + std::to_string(score)).c_str());
  }
}

void GameCore::compose() {
  backBuffer->blit(nullptr, 0, 0, Screen::width, Screen::height, 0, 0,
                   Morvane::RasterOperation::blackness);
  Core::frame();
  smashLayer->update();
  smashLayer->draw(backBuffer.get());
}

void GameCore::run(Platform::InstanceHandle instance) {
  this->instance = instance;
  playback = std::exchange(replayForNextRun(), nullptr);
  if (playback != nullptr) {
    Morvane::seedRandom(playback->seed, playback->flavour);
    playbackCursor.emplace(*playback);
    Morvane::InputFeed::play(
        [this](Morvane::FrameInput& input) { return playbackCursor->next(input); });
  } else {
    recording = Morvane::ReplayFile();
    recording.seed = Platform::clockSeconds();
    Morvane::seedRandom(recording.seed);
    recording.flavour = Morvane::randomFlavour();
    Morvane::InputFeed::record([this](const Morvane::FrameInput& input) {
      recordingWhole = recording.append(input) && recordingWhole;
    });
  }
  loadGraphics();
  initialize();
  if (playback != nullptr) {
    hiScore = playback->startBestScore;
  } else {
    HiScoreStore::load(hiScore);
    recording.startBestScore = hiScore;
  }
  savedHiScore = hiScore;
  windowOpened = mainWindow->start(instance, Platform::showNormal) != MainWindow::noWindow;
  Morvane::InputFeed::stop();
}

void GameCore::noticeGameOver() {
  const bool over = gameIsOver();
  if (over && !gameWasOver) {
    gameOverReached();
  }
  gameWasOver = over;
}

void GameCore::gameOverReached() {
  if (playback != nullptr) {
    return;
  }
  recording.claimedScore = score;
  // Only a best score of this run's own needs its replay: a score below the
  // one read at start-up proves nothing new. A best score raised and saved
  // already (the window lost the focus in play) is saved again with it.
  const bool proves = score != 0 && score == hiScore && recordingWhole;
  if (proves) {
    saveBestScore([this](std::uint32_t bestScore) {
      if (bestScore == recording.claimedScore) {
        ReplayStore::keepIfBest(recording);
      }
    });
  } else if (hiScore > savedHiScore) {
    saveBestScore();
  }
}

std::optional<std::vector<std::uint8_t>> GameCore::bestScoreReplay() const {
  std::uint32_t stored = 0;
  HiScoreStore::load(stored);
  return ReplayStore::replayOfBest(stored);
}

void GameCore::gameHook() {}

void GameCore::addScore(std::uint32_t points) {
  score += points;
  if (score > hiScore) {
    hiScore = score;
  }
}

bool GameCore::playHeld() const {
  return currentPhase == gamePhaseIndex && phases != nullptr && !gameIsOver() &&
         !Morvane::InputFeed::windowHasFocus(mainWindow->hwnd);
}

bool GameCore::gameIsOver() const {
  return currentPhase == gamePhaseIndex && phases != nullptr &&
         static_cast<const GamePhase&>(*phases[gamePhaseIndex]).gameOver;
}

void GameCore::saveBestScore(const std::function<void(std::uint32_t)>& alongside) {
  HiScoreStore::save(hiScore, alongside);
  savedHiScore = hiScore;
}

void GameCore::submitRanking() {
  if (playback == nullptr) {
    saveBestScore();
  }
  const std::string address = RankingAddress::forScore(hiScore, replayToken());
  Platform::openAddress(mainWindow->hwnd, address.c_str());
}

std::string GameCore::replayToken() const {
  if (playback != nullptr) {
    return {};
  }
  const std::optional<std::vector<std::uint8_t>> replay = bestScoreReplay();
  if (!replay) {
    return {};
  }
  const std::optional<std::string> answer = Platform::postBytes(
      RankingAddress::replaysAddress().c_str(), *replay, RankingAddress::replayPostMilliseconds);
  return answer ? RankingAddress::replayTokenOf(*answer).value_or(std::string()) : std::string();
}
