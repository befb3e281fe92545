// The Qt loop as the send routines use it: ticks that nest inside a wait,
// disabled timers that stay silent.
#include <gtest/gtest.h>

#include "ui/adapters/QtEventLoop.h"

using namespace velmora;

TEST(QtEventLoop, ATimerFiresAgainWhileItsHandlerWaits) {
  QtEventLoop loop;
  auto tick = loop.createTimer(5);
  auto guard = loop.createTimer(3000);
  bool guardHit = false;
  guard->onTimer = [&] {
    guardHit = true;
    guard->setEnabled(false);
  };
  int ticks = 0;
  int depth = 0, deepest = 0;
  tick->onTimer = [&] {
    ++ticks;
    ++depth;
    deepest = std::max(deepest, depth);
    // The first tick waits, as a tick that sends a request does.
    if (ticks == 1) {
      while (ticks < 3 && !guardHit) loop.processEvents();
      tick->setEnabled(false);
    }
    --depth;
  };
  tick->setEnabled(true);
  guard->setEnabled(true);
  while (tick->enabled() && !guardHit) loop.processEvents();
  EXPECT_FALSE(guardHit);
  EXPECT_GE(ticks, 3);
  EXPECT_EQ(deepest, 2);
}

TEST(QtEventLoop, EnablingAndDisablingFollowTheToolkitRules) {
  QtEventLoop loop;
  auto t = loop.createTimer(20);
  EXPECT_FALSE(t->enabled());
  t->setEnabled(true);
  EXPECT_TRUE(t->enabled());
  t->setEnabled(true);
  EXPECT_TRUE(t->enabled());
  EXPECT_EQ(t->interval(), 20);
  t->setInterval(0);
  EXPECT_GE(t->interval(), 1);

  // A disabled timer stays silent while the loop runs on.
  int fired = 0;
  t->onTimer = [&] { ++fired; };
  t->setInterval(1);
  t->setEnabled(false);
  auto stop = loop.createTimer(30);
  bool done = false;
  stop->onTimer = [&] {
    done = true;
    stop->setEnabled(false);
  };
  stop->setEnabled(true);
  while (!done) loop.processEvents();
  EXPECT_EQ(fired, 0);
}

TEST(QtEventLoop, EnablingARunningTimerDoesNotRestartIt) {
  QtEventLoop loop;
  auto answer = loop.createTimer(40);
  auto poke = loop.createTimer(5);
  auto guard = loop.createTimer(3000);
  bool fired = false, guardHit = false;
  answer->onTimer = [&] {
    fired = true;
    answer->setEnabled(false);
  };
  // Enabled again every 5 ms: were that a restart, 40 ms would never pass.
  poke->onTimer = [&] { answer->setEnabled(true); };
  guard->onTimer = [&] {
    guardHit = true;
    guard->setEnabled(false);
  };
  answer->setEnabled(true);
  poke->setEnabled(true);
  guard->setEnabled(true);
  while (!fired && !guardHit) loop.processEvents();
  EXPECT_TRUE(fired);
  EXPECT_FALSE(guardHit);
}
