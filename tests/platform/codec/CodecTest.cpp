/*
 * Checks Base64 encoding and decoding against known vectors, CRLF line wrapping and blank skipping
 * on decode. Also checks MD5's digest length and the digest of empty text through its Base64 form.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/codec/Codec.h"

TEST(Base64, KnownVectors) {
  struct Case {
    const char* plain;
    const char* coded;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeBase64(c.plain), c.coded) << c.plain;
    EXPECT_EQ(DecodeBase64(c.coded), c.plain) << c.coded;
  }
}

TEST(Base64, WrapsEvery76CharactersWithCrLfAndNoFinalBreak) {
  // 57 bytes encode to 76 characters, so three lines need two CRLFs between them: 228 + 4.
  const std::string data(57 * 3, 'x');  // exactly three full lines
  const std::string coded = EncodeBase64(data, 76);
  ASSERT_EQ(coded.size(), 76u * 3 + 2 * 2);
  EXPECT_EQ(coded.substr(76, 2), "\r\n");
  EXPECT_NE(coded.substr(coded.size() - 2), "\r\n");
  // Exactly one full line gets no break at all.
  EXPECT_EQ(EncodeBase64(std::string(57, 'x'), 76).find('\r'), std::string::npos);
  EXPECT_EQ(DecodeBase64(coded), data);
}

TEST(Base64, RoundTripsEveryByteAndSkipsBlanks) {
  std::string data;
  // Because 7 is odd, i * 7 % 256 reaches all 256 byte values.
  for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 7 % 256);
  EXPECT_EQ(DecodeBase64(EncodeBase64(data, 76)), data);
  // The decoder skips CR, LF and spaces anywhere in the input.
  EXPECT_EQ(DecodeBase64("Zm9v\r\n Ym Fy"), "foobar");
}

TEST(MD5, DigestOfKnownText) {
  EXPECT_EQ(EncodeBase64(MD5("")), "1B2M2Y8AsgTpgAmY7PhCfg==");
  EXPECT_EQ(MD5("abc").size(), 16u);
}
