// The backup manifest as JSON: any valid JSON of the same content is read, anything else and a
// newer major format are refused, and what is read is written back as the same content.
#include "Manifest.h"

#include "BackupFiles.h"
#include "CaseNames.h"

#include <gtest/gtest.h>
#include <ostream>

namespace quorvane::cli {
namespace {

// Three different sums of valid form, so that a checksum filed under the wrong name shows in the
// comparison. They stand before the constants built from them, since globals of one source file
// are initialized from top to bottom.
const std::string kSum1(64, 'a');
const std::string kSum2(64, 'b');
const std::string kSum3 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The content that nearly all the accepted cases share; only the identity varies, as the text
// after decoding.
Manifest Expected(std::string identity = "QUORVANE FW 1.41") {
    return {std::move(identity),
            "1.41",
            "2026-12-18T00:00:00Z",
            "quorvane-cli 0.1.0",
            {{"settings.ini", kSum1}, {"sequence1.syx", kSum2}, {"sequence2.syx", kSum3}}};
}

// The members after "identity", as in a manifest written by the tool.
const std::string kRest = R"("firmware": "1.41", "date": "2026-12-18T00:00:00Z",
  "tool": "quorvane-cli 0.1.0",
  "sha256": {"settings.ini": ")" +
                          kSum1 + R"(", "sequence1.syx": ")" + kSum2 + R"(", "sequence2.syx": ")" +
                          kSum3 + R"("}})";

// Both arguments are raw JSON: `identity` brings its own quotes, so that escapes and broken
// strings can be tried, and `format` brings whole members with their closing comma. With "Q" in
// quotes and `"format": "2.0", ` the result starts {"format": "2.0", "identity": "Q", "firmware":
// "1.41".
std::string WithIdentity(const std::string& identity, const std::string& format = "") {
    return "{" + format + R"("identity": )" + identity + ", " + kRest;
}

// `json` is the manifest as found in a file, `expected` the content it must be read as.
struct ManifestCase {
    const char* name;
    std::string json;
    Manifest expected;
};

// GoogleTest finds this function by the argument's type and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const ManifestCase& manifestCase, std::ostream* out) {
    *out << manifestCase.name;
}

class AcceptedManifests : public ::testing::TestWithParam<ManifestCase> {};

// Reads the text, writes the result and reads that again; both readings must equal the expected
// content. The assertions come before each use of the manifest, which is empty after a refusal.
TEST_P(AcceptedManifests, ReadAsTheirContentAndWrittenBackTheSame) {
    const ManifestReading reading = ParseManifest(GetParam().json, BackupFileNames());
    ASSERT_TRUE(reading.manifest) << reading.refusal;
    EXPECT_EQ(*reading.manifest, GetParam().expected);

    const std::string written = ManifestJson(*reading.manifest);
    // Format 1.1 is written whatever was read: the case without a format and the one with 1.9 both
    // come out as 1.1, and the unknown "notes" are no part of the content compared.
    EXPECT_NE(written.find("\"format\": \"1.1\""), std::string::npos) << written;
    const ManifestReading again = ParseManifest(written, BackupFileNames());
    ASSERT_TRUE(again.manifest) << again.refusal << '\n' << written;
    EXPECT_EQ(*again.manifest, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedManifests,
    ::testing::Values(
        ManifestCase{"WrittenByThisTool", ManifestJson(Expected()), Expected()},
        // As the tool wrote it before the manifest had a format: format 1.0.
        ManifestCase{"WithoutFormatAsEarlierVersionsWroteIt",
                     "{\n  \"identity\": \"QUORVANE FW 1.41\",\n  \"firmware\": \"1.41\",\n"
                     "  \"date\": \"2026-12-18T00:00:00Z\",\n"
                     "  \"tool\": \"quorvane-cli 0.1.0\",\n  \"sha256\": {\n"
                     "    \"settings.ini\": \"" +
                         kSum1 + "\",\n    \"sequence1.syx\": \"" + kSum2 +
                         "\",\n    \"sequence2.syx\": \"" + kSum3 + "\"\n  }\n}\n",
                     Expected()},
        ManifestCase{"AnyKeyOrderOnOneLine",
                     R"({"sha256":{"sequence2.syx":")" + kSum3 + R"(","sequence1.syx":")" + kSum2 +
                         R"(","settings.ini":")" + kSum1 +
                         R"("},"tool":"quorvane-cli 0.1.0","date":"2026-12-18T00:00:00Z",)"
                         R"("firmware":"1.41","identity":"QUORVANE FW 1.41","format":"1.1"})",
                     Expected()},
        ManifestCase{"AnyWhitespace",
                     "\r\n\t {\t\"identity\"\r\n:\t\"QUORVANE FW 1.41\" \t,\r\n" + kRest + "\n\n",
                     Expected()},
        // What a standard JSON tool writes for a control character, and other valid escapes.
        ManifestCase{"EscapedTabAndNewline", WithIdentity(R"("QUORVANE\tFW\n1.41")"),
                     Expected("QUORVANE\tFW\n1.41")},
        ManifestCase{"EscapesOfAnyKind", WithIdentity(R"("\u0051UORVANE\/FW \"1.41\" \\")"),
                     Expected("QUORVANE/FW \"1.41\" \\")},
        // Each byte of a text is the character of its number, as the tool escapes it.
        ManifestCase{"BytesAsCharactersUpToFF", WithIdentity(R"("\u0000\u007f\u0080\u00ff")"),
                     Expected(std::string("\x00\x7f\x80\xff", 4))},
        ManifestCase{"RawLatinCharacterInUtf8", WithIdentity("\"\xC3\xA9\""), Expected("\xE9")},
        ManifestCase{"NewerMinorFormatAndUnknownMembers",
                     WithIdentity(R"("QUORVANE FW 1.41")",
                                  R"("format": "1.9", "notes": [1, {"x": null}], )"),
                     Expected()}),
    testing::CaseName{});

// `refusal` is compared as a whole, so any change of wording must be made here too. It starts with
// a verb and names no file, leaving the subject to whoever prints it.
struct RefusedCase {
    const char* name;
    std::string json;
    const char* refusal;
};

void PrintTo(const RefusedCase& refusedCase, std::ostream* out) {
    *out << refusedCase.name;
}

class RefusedManifests : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedManifests, AreRefusedWithTheReason) {
    const ManifestReading reading = ParseManifest(GetParam().json, BackupFileNames());
    // A refusal must also come without a manifest, so that no half-read content is handed on.
    EXPECT_FALSE(reading.manifest);
    EXPECT_EQ(reading.refusal, GetParam().refusal);
}

// The intact manifest from which many of the refused cases are made by one small change, so that
// the change alone explains the refusal.
const std::string kWritten = ManifestJson(Expected());

// Changes only the first occurrence, and reports a failure when `from` does not occur, since the
// case would then not test what its name says. The quotes in `from` matter: "1.41" with both
// quotes skips the identity, which merely ends in 1.41, and meets the firmware.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// Shared by the cases that break the JSON syntax itself; the reason is the same wherever the text
// goes wrong.
constexpr const char* kNotJson = "is not a backup manifest: it is not valid JSON";

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedManifests,
    ::testing::Values(
        RefusedCase{"Empty", "", kNotJson},
        RefusedCase{"WithoutClosingBraces", kWritten.substr(0, kWritten.rfind('}') - 4), kNotJson},
        RefusedCase{"GarbageBefore", "x" + kWritten, kNotJson},
        RefusedCase{"GarbageAfter", kWritten + "}", kNotJson},
        RefusedCase{"TwoObjects", kWritten + kWritten, kNotJson},
        RefusedCase{"MissingComma", Replaced(kWritten, "\"1.41\",", "\"1.41\""), kNotJson},
        RefusedCase{"BadEscape", WithIdentity(R"("QUORVANE\u00zz")"), kNotJson},
        RefusedCase{"UnknownEscape", WithIdentity(R"("QUORVANE\x41")"), kNotJson},
        RefusedCase{"RawControlCharacter", WithIdentity("\"QUORVANE\tFW\""), kNotJson},
        RefusedCase{"InvalidUtf8", WithIdentity("\"\xE9\""), kNotJson},
        RefusedCase{"Comment", "// made by hand\n" + kWritten, kNotJson},
        RefusedCase{"Array", "[" + kWritten + "]",
                    "is not a backup manifest: it is not a JSON object"},
        RefusedCase{"NewerMajorFormat", WithIdentity(R"("Q")", R"("format": "2.0", )"),
                    "is of backup format 2.0, newer than the 1.x this quorvane-cli reads: "
                    "restore it with a newer quorvane-cli"},
        RefusedCase{"FormatAsNumber", WithIdentity(R"("Q")", R"("format": 1.1, )"),
                    "is not a backup manifest: its \"format\" is not a version such as \"1.1\""},
        RefusedCase{"FormatWithoutMinor", WithIdentity(R"("Q")", R"("format": "1", )"),
                    "is not a backup manifest: its \"format\" is not a version such as \"1.1\""},
        RefusedCase{"MemberTwice", WithIdentity(R"("Q", "identity": "R")"),
                    "is not a backup manifest: an object in it names \"identity\" twice"},
        RefusedCase{"ChecksumTwice", Replaced(kWritten, "\"sequence1.syx\"", "\"sequence2.syx\""),
                    "is not a backup manifest: an object in it names \"sequence2.syx\" twice"},
        RefusedCase{"IdentityMissing", Replaced(kWritten, "\"identity\"", "\"identities\""),
                    "is not a backup manifest: it has no text \"identity\""},
        RefusedCase{"FirmwareNotText", Replaced(kWritten, "\"1.41\"", "1.41"),
                    "is not a backup manifest: it has no text \"firmware\""},
        RefusedCase{"CharacterBeyondFF", WithIdentity(R"("\u0100")"),
                    "is not a backup manifest: its \"identity\" holds a character beyond U+00FF, "
                    "which no board sends"},
        RefusedCase{"ChecksumsMissing", Replaced(kWritten, "\"sha256\"", "\"md5\""),
                    "is not a backup manifest: it has no object \"sha256\""},
        RefusedCase{"FileMissing", Replaced(kWritten, "sequence2.syx", "sequence3.syx"),
                    "is not a backup manifest: it lists no SHA-256 of sequence2.syx"},
        RefusedCase{"ChecksumShort", Replaced(kWritten, kSum3, kSum3.substr(1)),
                    "is not a backup manifest: the SHA-256 of sequence2.syx is not 64 lower-case "
                    "hexadecimal digits"},
        RefusedCase{"ChecksumNotHex", Replaced(kWritten, kSum1, std::string(64, 'g')),
                    "is not a backup manifest: the SHA-256 of settings.ini is not 64 lower-case "
                    "hexadecimal digits"}),
    testing::CaseName{});

} // namespace
} // namespace quorvane::cli
