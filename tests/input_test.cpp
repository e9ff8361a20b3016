/*
 * Checks how Input turns raw keyboard and joystick states into a pressed flag and a hold count for
 * each button, with Headless playing the devices. A test binds sources to a button, where id -1
 * asks for a new one, sets device states through Headless, calls poll with a step and reads the
 * button's record. Device state sits in Headless and not in Input, so several Input objects see
 * the same keys and stick. Order matters for joysticks: a source bound while no stick is attached
 * gets no entry until bindPluggedJoystick adds it, and poll alone never does.
 */
#include "framework/input.h"

#include "framework/virtualkey.h"
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Morvane::Input;

namespace VirtualKey = Morvane::VirtualKey;

// Minimum and maximum of x, then of y. Both axes get the thresholds 100 and 200, so 150 is a
// resting stick in the tests below.
constexpr Platform::JoystickCapabilities range0To300{0, 300, 0, 300};

class InputTest : public ::testing::Test {
protected:
  // Headless keeps keys, stick and focus outside the fixture, so without this a key held at the
  // end of one test would still be down in the next.
  void SetUp() override { Headless::reset(); }

  // at() throws for an id that has no record, where a plain index could hide the mistake.
  const Input::InputRecord& button(std::int32_t id) const { return input.records.at(id); }
  // An edge is a hold count of exactly 1, which works only when poll steps by 1: a first poll(5)
  // starts the count at 5 and shows no edge.
  bool pressEdge(std::int32_t id) const { return button(id).pressed && button(id).holdCount == 1; }
  void setStick(unsigned x, unsigned y, unsigned buttons = 0) {
    Headless::setJoystickPosition({x, y, buttons});
  }

  Input input;
};

TEST_F(InputTest, HoldCountRunsWhileHeldAndGivesOnePressEdgePerPress) {
  const std::int32_t id = input.bind(-1, Input::deviceKeyboard, VirtualKey::left, 0);
  // One character per frame. The runs start at frames 0, 4 and 9, which gives the three edges, and
  // each 0 drops the count to 0 at once.
  const std::string keyStates = "1110110001";
  const std::vector<std::uint32_t> expectedHolds = {1, 2, 3, 0, 1, 2, 0, 0, 0, 1};
  int edges = 0;
  for (std::size_t frame = 0; frame < keyStates.size(); ++frame) {
    Headless::setKeyDown(VirtualKey::left, keyStates[frame] == '1');
    input.poll(1);
    EXPECT_EQ(button(id).pressed, keyStates[frame] == '1') << "frame " << frame;
    EXPECT_EQ(button(id).holdCount, expectedHolds[frame]) << "frame " << frame;
    edges += pressEdge(id) ? 1 : 0;
  }
  EXPECT_EQ(edges, 3);
}

TEST_F(InputTest, HoldCountSumsStepsAndWraps) {
  const std::int32_t id = input.bind(-1, Input::deviceKeyboard, VirtualKey::left, 0);
  Headless::setKeyDown(VirtualKey::left, true);
  input.poll(5);
  input.poll(7);
  EXPECT_EQ(button(id).holdCount, 12u);
  // The count is unsigned 32-bit arithmetic: 0xFFFFFFFE + 3 is 2^32 + 1, which leaves 1. The
  // button stays pressed through the wrap.
  input.records[id].holdCount = 0xFFFFFFFEu;
  input.poll(3);
  EXPECT_EQ(button(id).holdCount, 1u);
  EXPECT_TRUE(button(id).pressed);
}

TEST_F(InputTest, KeyDownAndUpBetweenPollsIsNotSeen) {
  const std::int32_t id = input.bind(-1, Input::deviceKeyboard, VirtualKey::space, 0);
  // Poll samples the key as it stands at the call and keeps no record of changes in between, so
  // this tap leaves no trace.
  Headless::setKeyDown(VirtualKey::space, true);
  Headless::setKeyDown(VirtualKey::space, false);
  input.poll(1);
  EXPECT_FALSE(button(id).pressed);
  EXPECT_EQ(button(id).holdCount, 0u);
}

TEST_F(InputTest, TwoSourcesHeldTogetherCountOnce) {
  const std::int32_t id = input.bind(-1, Input::deviceKeyboard, VirtualKey::space, 0);
  // Binding with an existing id adds a second source to that button and returns the same id. The
  // button is pressed while at least one source is active, and two held keys still add the step
  // once.
  EXPECT_EQ(input.bind(id, Input::deviceKeyboard, VirtualKey::z, 0), id);
  Input other;
  const std::int32_t otherId = other.bind(-1, Input::deviceKeyboard, VirtualKey::z, 0);

  Headless::setKeyDown(VirtualKey::space, true);
  Headless::setKeyDown(VirtualKey::z, true);
  input.poll(1);
  other.poll(1);
  EXPECT_EQ(button(id).holdCount, 1u);
  EXPECT_TRUE(other.records[otherId].pressed) << "every object reads the devices itself";

  input.poll(1);
  EXPECT_EQ(button(id).holdCount, 2u);
  Headless::setKeyDown(VirtualKey::space, false);
  input.poll(1);
  EXPECT_EQ(button(id).holdCount, 3u) << "the other key keeps the run going, with no new edge";
  Headless::setKeyDown(VirtualKey::z, false);
  input.poll(1);
  EXPECT_FALSE(button(id).pressed);
  EXPECT_EQ(button(id).holdCount, 0u);
}

TEST_F(InputTest, ThresholdsAreThirdsOfTheRangesTruncated) {
  struct Case {
    Platform::JoystickCapabilities ranges;
    std::uint32_t left, right, up, down;
  };
  // A truncated third of the range is taken off each end. For 10 to 20 the third is 3, so 10 + 3 =
  // 13 and 20 - 3 = 17; two thirds counted up from 10 would truncate to 16. For 0 to 2 the third
  // is 0 and the thresholds are the ends themselves.
  const Case cases[] = {
      {range0To300, 100, 200, 100, 200},
      {{10, 20, 0, 65534}, 13, 17, 21844, 43690},
      {{5, 5, 0, 2}, 5, 5, 0, 2},
  };
  for (const Case& c : cases) {
    Headless::attachJoystick(c.ranges);
    // Thresholds are fixed when a source is bound, so every range needs a new bind after its
    // attach.
    Input fresh;
    const std::int32_t id = fresh.bind(-1, Input::deviceJoystick, Input::joyLeft, 0);
    ASSERT_EQ(fresh.records[id].entries.size(), 1u);
    // The entry carries all four thresholds although its code asks only for left.
    const Input::InputEntry& entry = fresh.records[id].entries[0];
    EXPECT_EQ(entry.device, Input::deviceJoystick);
    EXPECT_EQ(entry.leftThreshold, c.left);
    EXPECT_EQ(entry.rightThreshold, c.right);
    EXPECT_EQ(entry.upThreshold, c.up);
    EXPECT_EQ(entry.downThreshold, c.down);
  }
}

TEST_F(InputTest, StickDirectionsAreStrictlyBeyondTheThresholds) {
  Headless::attachJoystick(range0To300);
  const std::int32_t left = input.bind(-1, Input::deviceJoystick, Input::joyLeft, 0);
  const std::int32_t right = input.bind(-1, Input::deviceJoystick, Input::joyRight, 0);
  const std::int32_t up = input.bind(-1, Input::deviceJoystick, Input::joyUp, 0);
  const std::int32_t down = input.bind(-1, Input::deviceJoystick, Input::joyDown, 0);
  struct Case {
    unsigned x, y;
    bool left, right, up, down;
  };
  // The thresholds themselves are inactive: 100 and 200 press nothing, 99 and 201 do. Small y is
  // up and large y is down, and a corner such as 0, 300 presses two directions together.
  const Case cases[] = {
      {150, 150, false, false, false, false}, {100, 200, false, false, false, false},
      {200, 100, false, false, false, false}, {99, 150, true, false, false, false},
      {201, 150, false, true, false, false},  {150, 99, false, false, true, false},
      {150, 201, false, false, false, true},  {0, 300, true, false, false, true},
  };
  for (const Case& c : cases) {
    setStick(c.x, c.y);
    input.poll(1);
    SCOPED_TRACE("stick at " + std::to_string(c.x) + ", " + std::to_string(c.y));
    EXPECT_EQ(button(left).pressed, c.left);
    EXPECT_EQ(button(right).pressed, c.right);
    EXPECT_EQ(button(up).pressed, c.up);
    EXPECT_EQ(button(down).pressed, c.down);
  }
}

TEST_F(InputTest, ButtonCodesAreThreePlusAMask) {
  Headless::attachJoystick(range0To300);
  struct Case {
    std::int32_t code;
    unsigned buttons;
    bool pressed;
  };
  // The code less 3 is a mask, and one matching bit is enough. Code 6 gives mask 3, so button
  // values 1 and 2 both press it and 4 does not; code 11 gives mask 8, which 7 misses because it
  // holds only the three lower bits.
  const Case cases[] = {
      {Input::joyButton1, 1, true},
      {Input::joyButton1, 2, false},
      {5, 2, true},
      {5, 1, false},
      {6, 1, true},
      {6, 2, true},
      {6, 4, false},
      {7, 4, true},
      {7, 8, false},
      {11, 8, true},
      {11, 7, false},
  };
  for (const Case& c : cases) {
    Input fresh;
    const std::int32_t id = fresh.bind(-1, Input::deviceJoystick, c.code, 0);
    setStick(150, 150, c.buttons);
    fresh.poll(1);
    EXPECT_EQ(fresh.records[id].pressed, c.pressed)
        << "code " << c.code << " buttons " << c.buttons;
  }
}

TEST_F(InputTest, NoJoystickAtBindTimeLeavesItsSourcesOut) {
  const std::int32_t start = input.bind(-1, Input::deviceKeyboard, VirtualKey::space, 0);
  input.bind(start, Input::deviceKeyboard, VirtualKey::z, 0);
  input.bind(start, Input::deviceJoystick, Input::joyButton1, 0);
  // Bind still hands out a valid id here, but the button's list of sources is empty.
  const std::int32_t stickOnly = input.bind(-1, Input::deviceJoystick, Input::joyButton1, 0);
  ASSERT_EQ(button(start).entries.size(), 2u);
  EXPECT_TRUE(button(stickOnly).entries.empty());

  Headless::attachJoystick(range0To300);
  setStick(0, 0, 0xFF);
  input.poll(1);
  EXPECT_FALSE(button(start).pressed);
  EXPECT_FALSE(button(stickOnly).pressed) << "a source left out at bind time stays out";
  // Each key has to press the button alone. The release needs its own poll, or the second key
  // would carry on the first one's run and show a count of 2 instead of an edge.
  for (int key : {VirtualKey::space, VirtualKey::z}) {
    Headless::setKeyDown(key, true);
    input.poll(1);
    EXPECT_TRUE(pressEdge(start)) << "key " << key;
    Headless::setKeyDown(key, false);
    input.poll(1);
  }
}

// Calls bindPluggedJoystick until the button has this many sources, at
// most one look interval's worth of calls; how many it took.
int callsUntilSources(Input& input, std::int32_t id, std::size_t sources) {
  for (int call = 1; call <= Input::joystickLookInterval; ++call) {
    input.bindPluggedJoystick();
    if (input.records.at(id).entries.size() == sources) {
      return call;
    }
  }
  // 0 means the count was not reached in a whole interval. It can't be mistaken for success, as
  // calls are numbered from 1.
  return 0;
}

// A joystick plugged in after bind time: its sources wait, and join their
// buttons after the keys within one look interval, with the thresholds of
// its ranges then; the keys' entries and the buttons' ids stay as they were.
TEST_F(InputTest, PluggedJoystickJoinsTheButtonsWhoseSourcesWaited) {
  const std::int32_t start = input.bind(-1, Input::deviceKeyboard, VirtualKey::space, 0);
  input.bind(start, Input::deviceJoystick, Input::joyButton1, 0);
  const std::int32_t left = input.bind(-1, Input::deviceKeyboard, VirtualKey::left, 0);
  input.bind(left, Input::deviceJoystick, Input::joyLeft, 0);
  const std::int32_t quit = input.bind(-1, Input::deviceKeyboard, VirtualKey::escape, 0);

  // This spends a full interval without a stick, so the later search starts from a look that has
  // already failed.
  EXPECT_EQ(callsUntilSources(input, start, 2), 0) << "no joystick yet: nothing joins";

  Headless::attachJoystick(range0To300);
  // x 50 lies below the left threshold 100 and the first button is down, so both waiting sources
  // are active as soon as they join.
  setStick(50, 150, 0b1);
  input.poll(1);
  EXPECT_FALSE(button(start).pressed) << "poll alone adds nothing";
  EXPECT_GT(callsUntilSources(input, start, 2), 0);
  ASSERT_EQ(button(start).entries.size(), 2u);
  ASSERT_EQ(button(left).entries.size(), 2u);
  EXPECT_EQ(button(quit).entries.size(), 1u);
  const Input::InputEntry& stickLeft = button(left).entries[1];
  EXPECT_EQ(stickLeft.device, Input::deviceJoystick);
  EXPECT_EQ(stickLeft.code, Input::joyLeft);
  EXPECT_EQ(stickLeft.leftThreshold, 100u);
  EXPECT_EQ(stickLeft.rightThreshold, 200u);
  EXPECT_EQ(button(start).entries[1].code, Input::joyButton1);
  EXPECT_EQ(button(start).entries[0].code, VirtualKey::space);
  input.poll(1);
  EXPECT_TRUE(pressEdge(start)) << "the pad's button, held, gives a press edge at once";
  EXPECT_TRUE(button(left).pressed);

  // Asking for a third source runs a full interval of further calls, any of which would reveal a
  // source being added twice.
  EXPECT_EQ(callsUntilSources(input, start, 3), 0) << "a source joins once";
  // This differs from bind, which clears the button's state when it adds a source.
  EXPECT_EQ(button(start).holdCount, 1u) << "joining leaves the state alone";

  // Ids start again at 0 after a reset, so a waiting source left over for the old id 0 would land
  // on the new button and make its size 2.
  input.reset();
  Headless::detachJoystick();
  const std::int32_t again = input.bind(-1, Input::deviceJoystick, Input::joyButton1, 0);
  Headless::attachJoystick(range0To300);
  input.bindPluggedJoystick();
  EXPECT_EQ(button(again).entries.size(), 1u)
      << "a reset forgets what waited before it, and the first call asks";
}

TEST_F(InputTest, FailingJoystickReadIsInactiveAndRecoversWithBindTimeThresholds) {
  Headless::attachJoystick(range0To300);
  const std::int32_t left = input.bind(-1, Input::deviceJoystick, Input::joyLeft, 0);
  input.bind(left, Input::deviceKeyboard, VirtualKey::left, 0);
  setStick(50, 150);
  input.poll(1);
  input.poll(1);
  EXPECT_EQ(button(left).holdCount, 2u);

  // The last position read was 50, well to the left. A failed read must count as inactive and not
  // repeat that value.
  Headless::detachJoystick();
  input.poll(1);
  EXPECT_FALSE(button(left).pressed);
  EXPECT_EQ(button(left).holdCount, 0u);
  Headless::setKeyDown(VirtualKey::left, true);
  input.poll(1);
  EXPECT_TRUE(pressEdge(left)) << "the keys still work while the stick is gone";
  Headless::setKeyDown(VirtualKey::left, false);

  // Thresholds taken from these ranges would be 1000 and 2000, and 150 would press left. The entry
  // keeps the 100 from its bind, so the stick has to go down to 99.
  Headless::attachJoystick({0, 3000, 0, 3000});
  setStick(150, 1500);
  input.poll(1);
  EXPECT_FALSE(button(left).pressed) << "150 is not below the threshold 100 of bind time";
  setStick(99, 1500);
  input.poll(1);
  EXPECT_TRUE(pressEdge(left));
}

TEST_F(InputTest, BindClearsTheButtonsStateAtOnce) {
  const std::int32_t id = input.bind(-1, Input::deviceKeyboard, VirtualKey::space, 0);
  Headless::setKeyDown(VirtualKey::space, true);
  input.poll(1);
  input.poll(1);
  ASSERT_EQ(button(id).holdCount, 2u);

  // The clearing happens inside bind, before any poll. Space is still held, so the next poll
  // starts a new run and gives a second edge without the key being released.
  EXPECT_EQ(input.bind(id, Input::deviceKeyboard, VirtualKey::z, 0), id);
  EXPECT_FALSE(button(id).pressed);
  EXPECT_EQ(button(id).holdCount, 0u);
  input.poll(1);
  EXPECT_TRUE(pressEdge(id));

  const std::int32_t unknownDevice = 2;
  // An unknown device still returns the id and still clears the state: the count falls from 1 to 0
  // although nothing is added.
  EXPECT_EQ(input.bind(id, unknownDevice, VirtualKey::space, 0), id);
  EXPECT_EQ(button(id).holdCount, 0u);
  EXPECT_EQ(button(id).entries.size(), 2u) << "an unknown device adds no source";
}

TEST_F(InputTest, UnknownIdBindsNothing) {
  input.bind(-1, Input::deviceKeyboard, VirtualKey::space, 0);
  Headless::setKeyDown(VirtualKey::space, true);
  input.poll(1);
  // Only id 0 exists. 1 is the next id to be handed out, 7 is further on, and -2 shows that -1 is
  // the only negative id that asks for a new button. A refused bind leaves the existing count at
  // 1, unlike one that succeeds.
  for (std::int32_t id : {1, 7, -2}) {
    EXPECT_EQ(input.bind(id, Input::deviceKeyboard, VirtualKey::z, 0), -1) << "id " << id;
  }
  ASSERT_EQ(input.records.size(), 1u);
  EXPECT_EQ(button(0).entries.size(), 1u);
  EXPECT_EQ(button(0).holdCount, 1u);
}

TEST_F(InputTest, IdsStartAgainAfterResetAndRelease) {
  // Both calls must leave the object empty and ready for new binds. The second round starts by
  // expecting id 0, so it also depends on the first clear.
  for (void (Input::*clear)() : {&Input::reset, &Input::release}) {
    EXPECT_EQ(input.bind(-1, Input::deviceKeyboard, VirtualKey::space, 0), 0);
    EXPECT_EQ(input.bind(-1, Input::deviceKeyboard, VirtualKey::z, 0), 1);
    EXPECT_EQ(input.bind(-1, Input::deviceKeyboard, VirtualKey::left, 0), 2);
    EXPECT_EQ(button(1).id, 1);
    (input.*clear)();
    EXPECT_TRUE(input.records.empty());
    EXPECT_EQ(input.bind(0, Input::deviceKeyboard, VirtualKey::space, 0), -1);
  }
  EXPECT_EQ(input.bind(-1, Input::deviceKeyboard, VirtualKey::space, 0), 0);
}

TEST_F(InputTest, KeyHeldAtTheFirstPollGivesNoEdgeInLaterFrames) {
  Headless::setKeyDown(VirtualKey::space, true);
  const std::int32_t id = input.bind(-1, Input::deviceKeyboard, VirtualKey::space, 0);
  // A key already down before the bind counts as pressed from this poll on, so the edge falls here
  // and nowhere later in the run. Another edge needs a poll that sees the key up.
  input.poll(1);
  EXPECT_EQ(button(id).holdCount, 1u);
  input.poll(1);
  EXPECT_EQ(button(id).holdCount, 2u);
  EXPECT_FALSE(pressEdge(id));
  Headless::setKeyDown(VirtualKey::space, false);
  input.poll(1);
  Headless::setKeyDown(VirtualKey::space, true);
  input.poll(1);
  EXPECT_TRUE(pressEdge(id));
}

TEST_F(InputTest, LosingFocusReleasesHeldKeys) {
  const std::int32_t id = input.bind(-1, Input::deviceKeyboard, VirtualKey::left, 0);
  Headless::setKeyDown(VirtualKey::left, true);
  input.poll(1);
  input.poll(1);
  // The key stays set in Headless throughout; without focus it merely reads as up, and so it is
  // back as soon as focus returns.
  Headless::setFocus(false);
  input.poll(1);
  EXPECT_FALSE(button(id).pressed);
  EXPECT_EQ(button(id).holdCount, 0u);
  Headless::setFocus(true);
  input.poll(1);
  EXPECT_TRUE(pressEdge(id)) << "the key still held counts as a new press";
}

} // namespace
