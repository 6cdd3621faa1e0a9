// The container library's exception: its text slots, its message and its report, and the null
// function proxy that formats it.

#include "backends/klo/tarnex/kps_exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/klo/tarnex/function_proxy.h"
#include "tests/klo/recording_proxy.h"

using namespace Tarnex;
using lumivane::test::RecordingProxy;

namespace {

/// Starts every test with an empty text table, as at process start.
class KpsException : public ::testing::Test {
protected:
    // The tests count slots from 1, so the reset has to restart the numbering as well as drop the
    // texts. Without it the slot numbers below would depend on which tests ran earlier in the
    // process.
    void SetUp() override { CKPSException::ResetTextTable(); }
    void TearDown() override { CKPSException::ResetTextTable(); }
};

// Raises nothing: it only constructs the exception, and that alone takes the next text slot.
// Callers may drop the result, because the texts stay in the table after the temporary is gone.
CKPSException Raise(uint32_t code, const std::string& m1 = {}, const std::string& m2 = {}) {
    return CKPSException(code, GVL_SOURCE_LOCATION, m1, m2);
}

// The slot sits in the seven bits above the low nine of `number`: slot 1 adds 0x200, slot 127 adds
// 0xFE00.
uint32_t SlotOf(const CKPSException& e) { return (e.number >> 9) & 127u; }

bool Holds(uint32_t slot) {
    CKPSException::STexts texts;
    return CKPSException::LookupTexts(slot, texts);
}

}  // namespace

// Slot 0 is never handed out, so the seven-bit field gives 127 usable slots and the count goes
// from 127 back to 1. Code() and Number() both give the code without the slot bits.
TEST_F(KpsException, SlotsRunFromOneToOneHundredTwentySevenAndAround) {
    const CKPSException first = Raise(KpsError::PathMissing, "a");
    EXPECT_EQ(first.number, uint32_t{KpsError::PathMissing} + 0x200u);
    EXPECT_EQ(first.Code(), uint32_t{KpsError::PathMissing});
    EXPECT_EQ(first.Number(), static_cast<long>(KpsError::PathMissing));
    CKPSException::STexts texts;
    ASSERT_TRUE(CKPSException::LookupTexts(1, texts));
    EXPECT_EQ(texts.m1, "a");
    EXPECT_GT(texts.location.line, 0);

    for (uint32_t n = 2; n <= 127; ++n) EXPECT_EQ(SlotOf(Raise(KpsError::BlockNotFound)), n);
    EXPECT_EQ(SlotOf(Raise(KpsError::BlockNotFound)), 1u);  // the 128th
}

TEST_F(KpsException, EachNewSlotEvictsTheOneThirtyBefore) {
    // From slot 30 on, the victim is the slot minus 30, as 35 gives 5. The two pairs below 30 do
    // not wrap that way: slot and victim add up to 97, as in 1 and 96 or 29 and 68.
    const std::pair<uint32_t, uint32_t> victims[] = {{35, 5}, {30, 0}, {31, 1}, {1, 96}, {29, 68}, {127, 97}};
    for (const auto& [slot, victim] : victims) EXPECT_EQ(CKPSException::VictimSlot(slot), victim) << slot;

    for (int n = 0; n < 30; ++n) Raise(KpsError::BlockNotFound);
    for (uint32_t slot = 1; slot <= 30; ++slot) EXPECT_TRUE(Holds(slot)) << slot;  // slot 30 evicted nothing
    // These take slots 31 to 35 and so evict 1 to 5, which leaves 6 as the oldest one held.
    for (int n = 0; n < 5; ++n) Raise(KpsError::BlockNotFound);
    EXPECT_FALSE(Holds(5));  // evicted by slot 35
    EXPECT_TRUE(Holds(6));
    EXPECT_TRUE(Holds(35));
    EXPECT_FALSE(Holds(0));
}

TEST_F(KpsException, ACopyKeepsItsMessageAfterItsTextsAreEvicted) {
    const CKPSException original = Raise(KpsError::FileHeaderInvalid, "/data/analysis.klo");
    const CKPSException copy = original;
    // The original holds slot 1 and these take 2 to 41, so slot 31 evicts its texts on the way.
    // The message must then come from what the copy itself carries.
    for (int n = 0; n < 40; ++n) Raise(KpsError::BlockNotFound);
    EXPECT_FALSE(Holds(SlotOf(copy)));
    EXPECT_EQ(copy.number, original.number);
    EXPECT_EQ(copy.Code(), uint32_t{KpsError::FileHeaderInvalid});
    EXPECT_EQ(copy.Message(), "code: C4000040, m1: '/data/analysis.klo', m2: '', m3: '', m4: '', m5: ''");
}

TEST_F(KpsException, MessageIsTheFiveTextFormatOfTheActiveProxy) {
    const struct {
        uint32_t code;
        std::vector<std::string> texts;
        std::string message;
    } cases[] = {
        {KpsError::PathMissing,
         {"/data/run.d/analysis.klo should exist!"},
         "code: C4000063, m1: '/data/run.d/analysis.klo should exist!', m2: '', m3: '', m4: '', m5: ''"},
        {KpsError::FileHeaderInvalid,
         {"read error", "/data/analysis.klo"},
         "code: C4000040, m1: 'read error', m2: '/data/analysis.klo', m3: '', m4: '', m5: ''"},
        {KpsError::DiskSpaceTooLow,
         {"a", "150000", "c", "d", "e"},
         "code: C400007E, m1: 'a', m2: '150000', m3: 'c', m4: 'd', m5: 'e'"},
        // A code without the container's top byte is formatted with it.
        {0x12, {}, "code: C4000012, m1: '', m2: '', m3: '', m4: '', m5: ''"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> t = c.texts;
        // The constructor takes five texts, so the ones a case leaves out are passed as empty
        // strings.
        t.resize(5);
        const CKPSException e(c.code, t[0], t[1], t[2], t[3], t[4], true, GVL_SOURCE_LOCATION);
        EXPECT_EQ(e.Message(), c.message);
        EXPECT_EQ(e.ClassName(), "CKPSException");
        // `rfind` with position 0 can match only at the start, which makes this a prefix test; the
        // line number that follows is left open.
        EXPECT_EQ(std::string(e.what()).rfind("CKPSException::" + c.message + " in line ", 0), 0u)
            << e.what();
    }
}

TEST_F(KpsException, TrailingWhiteSpaceOfTheFormattedTextIsRemoved) {
    struct PaddingProxy : RecordingProxy {
        using RecordingProxy::FormatError;
        // Overriding one overload hides the others of that name, hence the using-declaration
        // above. The local `proxy` installs itself through its base's constructor, so it is the
        // active one when the message is formatted below.
        std::string FormatError(uint32_t code, const std::string& m1, const std::string&, const std::string&,
                                const std::string&, const std::string&) override {
            return FormatCodeHex(code) + " " + m1 + " \t\r\n ";
        }
    } proxy;
    EXPECT_EQ(Raise(KpsError::ContainerReadOnly, "x").Message(), "C4000061 x");
}

TEST_F(KpsException, IsEchoedOnlyWhenTheProxyAsksAndTheFlagIsSet) {
    {
        // The inner scope ends before `loud` is made, so each proxy restores the one it replaced
        // in reverse order.
        RecordingProxy quiet(false);
        Raise(KpsError::BlockNotFound);
        EXPECT_TRUE(quiet.errors.empty());
    }
    RecordingProxy loud(true);
    const CKPSException reported = Raise(KpsError::AmbiguousSearch);
    // Same code under the same asking proxy, but with the report flag off: the single entry in
    // `errors` must be from `reported`.
    const CKPSException silent(KpsError::AmbiguousSearch, "", "", "", "", "", false, GVL_SOURCE_LOCATION);
    ASSERT_EQ(loud.errors.size(), 1u);
    EXPECT_EQ(loud.errors[0], reported.Message());
}

TEST(FunctionProxy, NullProxyAnswersWithDefaultsAndStandsInForAMissingOne) {
    CNullFunctionProxy& null = CNullFunctionProxy::Instance();
    EXPECT_EQ(null.GetHostKind(), 0);
    EXPECT_EQ(null.GetHostVersion(), 0x01C88BC8);
    EXPECT_FALSE(null.ShouldReportExceptions());
    EXPECT_EQ(null.FormatError(0xC4000002u), "code: C4000002");
    EXPECT_EQ(null.FormatError(0xC4000002u, "a"), "code: C4000002, m1: 'a'");
    EXPECT_EQ(null.FormatError(0xC4000002u, "a", "b"), "code: C4000002, m1: 'a', m2: 'b'");
    EXPECT_EQ(null.QueryText(1, 2, "default"), "default");
    EXPECT_EQ(null.QueryNumber(1, 2, -5), -5);
    // A value past 32 bits, so that a narrowing on the way would show.
    EXPECT_EQ(null.QueryWideNumber(1, 2, 1LL << 40), 1LL << 40);

    // Setting no proxy selects the null one, so the reports below need no check for a missing
    // proxy.
    SetFunctionProxy(nullptr);
    EXPECT_EQ(&GetFunctionProxy(), &null);
    ReportError("nobody listens");
    ReportNotice("nobody listens");
    {
        RecordingProxy proxy;
        EXPECT_EQ(&GetFunctionProxy(), &proxy);
        ReportError("e");
        ReportNotice("n");
        EXPECT_EQ(proxy.errors, std::vector<std::string>{"e"});
        EXPECT_EQ(proxy.notices, std::vector<std::string>{"n"});
    }
    // The recording proxy's destructor put back the proxy it found when it was installed.
    EXPECT_EQ(&GetFunctionProxy(), &null);
}
