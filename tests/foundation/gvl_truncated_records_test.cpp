// Every reader of a stored GVL form fed every truncated prefix of a valid serialization must
// fail with the stream's read error (GVL code 21), never crash and never succeed.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/gvl/src/generic/binary_buffer.h"
#include "foundation/gvl/src/generic/date_time.h"
#include "foundation/gvl/src/generic/guid.h"
#include "foundation/gvl/src/generic/gvl_exception.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "foundation/gvl/src/generic/history_binary.h"
#include "foundation/gvl/src/generic/magic_number.h"
#include "foundation/gvl/src/generic/record_framing.h"
#include "foundation/gvl/src/generic/version_number.h"
#include "tests/support/byte_builder.h"

using namespace QORV::GVL::GENERIC;
using lumivane::test::ByteBuilder;

namespace {

struct Form {
    const char* name;
    int32_t flags;
    std::function<void(OBinaryBase&)> write;
    std::function<void(IBinaryBase&)> read;
};

std::vector<Form> Forms() {
    constexpr int32_t k32 = BinaryBase::StorageAlignment32;
    constexpr int32_t k64 = BinaryBase::StorageAlignment64;
    const CDateTime stamp(2019, 3, 5, 14, 7, 9, 250);
    std::vector<Form> forms = {
        {"magic", k32, [](OBinaryBase& o) { o << CDateTime::Magic(); },
         [](IBinaryBase& i) { i >> CDateTime::Magic(); }},
        {"version", k32, [](OBinaryBase& o) { o << CVersionNumber(1, 2); },
         [](IBinaryBase& i) {
             CVersionNumber v;
             i >> v;
         }},
        {"collection header", k32, [](OBinaryBase& o) { WriteCollectionHeader(o, CArrayMagic(), 0); },
         [](IBinaryBase& i) { ReadCollectionHeader(i, CArrayMagic(), 8); }},
        {"std_string_ascii", k32,
         [](OBinaryBase& o) {
             o << StdStringAsciiMagic() << uint32_t{3};
             o << 'a' << 'b' << 'c';
         },
         [](IBinaryBase& i) {
             std::string s;
             i >> s;
         }},
        {"CStringArray", k32, [](OBinaryBase& o) { o << std::vector<std::string>{"ab", "", "xyz"}; },
         [](IBinaryBase& i) {
             std::vector<std::string> v;
             i >> v;
         }},
        {"CDateTime", k32, [stamp](OBinaryBase& o) { o << stamp; },
         [](IBinaryBase& i) {
             CDateTime d;
             i >> d;
         }},
        {"CDateTimeTZI", k32, [stamp](OBinaryBase& o) { o << CDateTimeTZI(stamp, int16_t{-330}); },
         [](IBinaryBase& i) {
             CDateTimeTZI d;
             i >> d;
         }},
        {"CGuid", k32, [](OBinaryBase& o) { o << CGuid("00112233-4455-6677-8899-aabbccddeeff"); },
         [](IBinaryBase& i) {
             CGuid g;
             i >> g;
         }},
    };
    for (int32_t flags : {k32, k64}) {
        forms.push_back({"CString-ASCII", flags, [](OBinaryBase& o) { o << std::string("abc"); },
                         [](IBinaryBase& i) {
                             std::string s;
                             i >> s;
                         }});
        forms.push_back({"CString", flags, [](OBinaryBase& o) { o << std::string("abc"); },
                         [](IBinaryBase& i) {
                             std::string s;
                             ReadCString(i, s);
                         }});
        forms.push_back({"CBinary block", flags, [](OBinaryBase& o) { o << CBinary(std::string("\x01\x02\x03", 3)); },
                         [](IBinaryBase& i) {
                             CBinary b;
                             i >> b;
                         }});
        forms.push_back({"CStringArray wide", flags,
                         [](OBinaryBase& o) { o << std::vector<std::string>{"a", "bc"}; },
                         [](IBinaryBase& i) {
                             std::vector<std::string> v;
                             i >> v;
                         }});
    }
    return forms;
}

template <class F>
long GvlCodeOf(F&& action) {
    try {
        action();
    } catch (const CGvlSuppException& e) {
        return e.Code();
    }
    return -1000;  // succeeded, or threw something else (which escapes the test)
}

TEST(GvlTruncatedRecords, EveryTruncatedPrefixFailsWithTheReadError) {
    for (const Form& form : Forms()) {
        OHeapBinary out;
        out.FormatFlags = form.flags;
        form.write(out);
        const std::vector<uint8_t> whole = out.GetBytes();
        ASSERT_FALSE(whole.empty()) << form.name;

        {  // the whole serialization reads back
            IHeapBinary in(whole.data(), static_cast<uint32_t>(whole.size()));
            in.FormatFlags = form.flags;
            form.read(in);
            EXPECT_TRUE(in.doIsEOF()) << form.name;
        }
        for (std::size_t length = 0; length < whole.size(); ++length) {
            // A copy of exactly `length` bytes, so that reading past it is seen by ASan as well.
            const std::vector<uint8_t> prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
            IHeapBinary in(prefix.data(), static_cast<uint32_t>(prefix.size()));
            in.FormatFlags = form.flags;
            EXPECT_EQ(GvlCodeOf([&] { form.read(in); }), GvlError::ReadOutOfBounds) << form.name << " cut to " << length;

            IHeapBinary source(prefix.data(), static_cast<uint32_t>(prefix.size()));
            IHistoryBinary history(source, true);
            history.FormatFlags = form.flags;
            EXPECT_EQ(GvlCodeOf([&] { form.read(history); }), GvlError::ReadOutOfBounds) << form.name << " cut to " << length
                                                                  << " through a history stream";
        }
    }
}

TEST(GvlTruncatedRecords, AbsurdCountsFailWithoutAllocatingThem) {
    // Counts and lengths of 0x7FFFFFFF over a few bytes: refused by the bytes that remain.
    const std::vector<std::vector<uint8_t>> images = {
        ByteBuilder().U32(0xBFA00003).U32(0x7FFFFFFF).U32(CStringAsciiMagic().GetValue()).U32(1).U8(0).Take(),
        ByteBuilder().U32(0x7FFFFFFF).U8(1).Take(),
        ByteBuilder().U32(StdStringAsciiMagic().GetValue()).U32(0x7FFFFFFF).Chars("ab").Take(),
    };
    const std::function<void(IBinaryBase&)> readers[] = {
        [](IBinaryBase& i) {
            std::vector<std::string> v;
            i >> v;
        },
        [](IBinaryBase& i) {
            CBinary b;
            i >> b;
        },
        [](IBinaryBase& i) {
            std::string s;
            i >> s;
        },
    };
    for (std::size_t k = 0; k < images.size(); ++k) {
        IHeapBinary in(images[k].data(), static_cast<uint32_t>(images[k].size()));
        EXPECT_EQ(GvlCodeOf([&] { readers[k](in); }), GvlError::ReadOutOfBounds) << "image " << k;
    }
}

}  // namespace
