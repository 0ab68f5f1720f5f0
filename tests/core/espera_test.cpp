/*
 * Checks a stepped fade and a timed wait against recorded calls and real elapsed time. The fade
 * tests compare the opacity list of pasos_desvanece with expected sequences, then confirm that
 * desvanece plays the same list through its callbacks. The wait tests measure espera with a steady
 * clock, first without a QCoreApplication and then with one, because events have to run during the
 * second kind of wait. Waits that must last are checked against lower bounds, so a slow machine
 * does not fail them.
 */
#include "frame/espera.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include "case_name.h"

namespace qv::test {
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct FadeCase {
  const char* name;
  int inicio;
  std::vector<int> pasos;
};
class FadeTest : public ::testing::TestWithParam<FadeCase> {};

TEST_P(FadeTest, Steps) { EXPECT_EQ(pasos_desvanece(GetParam().inicio), GetParam().pasos); }

// Zero is kept when the countdown lands on it: 30 gives 30, 20, 10, 0, while 255 stops at 5 after
// 26 values.
std::vector<int> down_from(int v) {
  std::vector<int> out;
  for (; v >= 0; v -= 10) out.push_back(v);
  return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, FadeTest,
                         ::testing::Values(FadeCase{"splash_500", 500, down_from(255)},
                                           FadeCase{"just_above_255", 256, down_from(255)},
                                           FadeCase{"opaque_255", 255, down_from(255)},
                                           FadeCase{"reaches_zero", 30, {30, 20, 10, 0}},
                                           FadeCase{"below_ten", 5, {5}},
                                           FadeCase{"zero_stays_opaque", 0, {}},
                                           FadeCase{"negative_stays_opaque", -20, {}}),
                         CaseName{});

TEST(DesvaneceTest, SplashFadeSetsOpaqueThenTwentySixStepsEachFollowedByThePause) {
  std::vector<int> opacidades;
  std::vector<double> pausas;
  EXPECT_TRUE(desvanece([&](int v) { opacidades.push_back(v); }, 500, 0.03,
                        [&](double s) { pausas.push_back(s); }));
  // One call to make it opaque plus the 26 steps from 255 down to 5; only the steps are followed
  // by a pause.
  ASSERT_EQ(opacidades.size(), 27u);
  EXPECT_EQ(opacidades.front(), 255);  // made fully opaque first
  EXPECT_EQ(std::vector<int>(opacidades.begin() + 1, opacidades.end()), pasos_desvanece(500));
  EXPECT_EQ(opacidades.back(), 5);
  EXPECT_EQ(pausas, std::vector<double>(26, 0.03));

  opacidades.clear();
  pausas.clear();
  EXPECT_TRUE(desvanece([&](int v) { opacidades.push_back(v); }, 0, 0.03, [&](double s) { pausas.push_back(s); }));
  EXPECT_EQ(opacidades, std::vector<int>{255});
  EXPECT_TRUE(pausas.empty());
}

TEST(DesvaneceTest, WithoutAPauseFunctionItWaits) {
  const auto t0 = Clock::now();
  int steps = 0;
  desvanece([&](int) { ++steps; }, 20, 0.02);  // 20, 10, 0: three pauses
  // The opaque call comes before the three steps and has no pause, so the least time is 3 × 0.02
  // s.
  EXPECT_EQ(steps, 4);
  EXPECT_GE(seconds_since(t0), 0.06);
}

// Runs first: no application exists yet, so the wait is a plain sleep.
TEST(EsperaTest, AWaitWithoutAnApplicationSleeps) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  auto t0 = Clock::now();
  espera(0.05);
  EXPECT_GE(seconds_since(t0), 0.05);

  t0 = Clock::now();
  espera(0);
  espera(-3);
  espera(std::nan(""));
  EXPECT_LT(seconds_since(t0), 5.0);  // nothing to wait for; only a hang fails this
}

TEST(EsperaTest, EventsRunWhileWaitingAndAnEarlyQuitDoesNotShortenTheWait) {
  // QCoreApplication keeps references to argc and argv, so they are declared before it and outlive
  // it.
  int argc = 1;
  char name[] = "espera_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);

  bool ticked = false;
  // This fires only if espera runs an event loop; a plain sleep would leave ticked false.
  QTimer::singleShot(10, [&] { ticked = true; });
  auto t0 = Clock::now();
  espera(0.1);
  EXPECT_TRUE(ticked);
  EXPECT_GE(seconds_since(t0), 0.1);

  // Fractions of a millisecond round up, never down.
  t0 = Clock::now();
  // Cut down to whole milliseconds this would wait 10 ms and fall short of 10.5.
  espera(0.0105);
  EXPECT_GE(seconds_since(t0), 0.0105);

  // Something else ending the loops (the application quitting) does not end the wait early.
  QTimer::singleShot(10, [] { QCoreApplication::exit(0); });
  // The quit arrives after about 10 ms, so the remaining 140 ms must still be waited out.
  t0 = Clock::now();
  espera(0.15);
  EXPECT_GE(seconds_since(t0), 0.15);
}

}  // namespace qv::test
