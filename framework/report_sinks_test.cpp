/*
 * Tests report delivery: the own sink before the catch-all, codes cut to 16 bits, the most recent
 * sink of a code winning, reports dropped without sinks, and sinks leaving the list when
 * destroyed. RecordingSink joins the list when built and logs "code:text".
 */
#include "framework/report_sinks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_received;

class RecordingSink : public LOG_SINK {
 public:
  RecordingSink(uint16_t code) : LOG_SINK(code) { AddLogSink(*this); }
  void Report(const char* text) override { g_received.push_back(std::to_string(code()) + ":" + text); }
};

class ReportSinks : public ::testing::Test {
 protected:
  void SetUp() override { g_received.clear(); }
};

TEST_F(ReportSinks, OwnSinkFirstThenCatchAll) {
  RecordingSink catchAll(0), decoder(69), process(101);
  ReportToSinks(69, "Checkword erreur");
  ReportToSinks(0, "once");
  ReportToSinks(101, nullptr);
  ReportToSinks(67, "only the catch-all");
  // A null text arrives as the empty text at both sinks, and 67, which has no own sink, reaches
  // only the catch-all.
  EXPECT_EQ(g_received, (std::vector<std::string>{"69:Checkword erreur", "0:Checkword erreur", "0:once", "101:",
                                                  "0:", "0:only the catch-all"}));
}

TEST_F(ReportSinks, OnlyTheLowSixteenBitsOfTheCodeCount) {
  RecordingSink catchAll(0), decoder(69);
  EXPECT_EQ(FindLogSink(0x00010045), &decoder);
  ReportToSinks(0x00010045, "a");
  // 0x00010000 is 0 in its low bits, so only the catch-all gets it.
  ReportToSinks(0x00010000, "b");
  EXPECT_EQ(g_received, (std::vector<std::string>{"69:a", "0:a", "0:b"})) << "sink 0 hears a report once";
}

TEST_F(ReportSinks, TheMostRecentSinkOfACodeIsFound) {
  RecordingSink older(69), newer(69);
  EXPECT_EQ(FindLogSink(69), &newer);
  RemoveLogSink(newer);
  EXPECT_EQ(FindLogSink(69), &older);
  RemoveLogSink(newer);  // a sink that is not listed is left alone
  EXPECT_EQ(FindLogSink(69), &older);
}

TEST_F(ReportSinks, WithoutSinksAReportIsDropped) {
  // Every sink here is destroyed at the end of its test, so none is still listed.
  ASSERT_EQ(FindLogSink(0), nullptr);
  ReportToSinks(69, "Erreur en d\xE9" "compr\xE9ssion code 24");
  ReportToSinks(0, nullptr);
  EXPECT_TRUE(g_received.empty());
  EXPECT_STREQ(g_emptyText, "");
}

TEST_F(ReportSinks, ADestroyedSinkLeavesTheList) {
  {
    RecordingSink shortLived(69);
    EXPECT_EQ(FindLogSink(69), &shortLived);
  }
  EXPECT_EQ(FindLogSink(69), nullptr);
  ReportToSinks(69, "nobody");
  EXPECT_TRUE(g_received.empty());
}

}  // namespace
