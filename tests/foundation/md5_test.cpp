/*
 * Checks the MD5 code against known digests and checks that hashing in pieces gives the same
 * result as hashing at once.
 */
#include "foundation/md5.h"

#include <gtest/gtest.h>

TEST(Md5, Rfc1321TestSuite) {
  // The 62-character text needs a second block for its padding, since 62 + 1 + 8 exceeds 64; the
  // 80-character one fills a block with text alone.
  struct Case { const char* text; const char* digest; } cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md5HexUpper(c.text), c.digest) << c.text;
}

TEST(Md5, PiecewiseUpdateMatchesOneShot) {
  std::string data;
  for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 7);
  auto whole = Md5Digest(data.data(), data.size());
  // Steps just below, at and above the 64-byte block test the carry-over between updates; 200
  // spans several blocks. Step 64 leaves a last piece of 40 bytes.
  for (size_t step : {1, 55, 63, 64, 65, 200}) {
    Md5Context context;
    Md5Init(context);
    for (size_t at = 0; at < data.size(); at += step)
      Md5Update(context, data.data() + at, std::min(step, data.size() - at));
    uint8_t digest[16];
    Md5Final(context, digest);
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), digest)) << step;
  }
  EXPECT_EQ(Md5HexUpper(std::string("abc\0def", 7)), Md5HexUpper("abc"));  // stops at the zero
}
