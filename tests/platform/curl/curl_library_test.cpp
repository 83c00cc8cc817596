// libcurl is not linked: it is mapped only once the program first calls it,
// and then works under its own names, the variable arguments of its options
// and answers passed on by their types.
#include "platform/curl/curl_library.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/mapped_library.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::LibraryMapped;

size_t Keep(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

TEST(CurlLibrary, OpensOnTheFirstCallAndPassesOptionsOfEveryType) {
  EXPECT_FALSE(CurlLibraryLoaded());
  EXPECT_FALSE(LibraryMapped("libcurl"));

  testsupport::TempDir dir;
  const std::string text = "some bytes of a file";
  std::ofstream(dir / "a file.txt") << text;
  CURL* curl = curl_easy_init();
  ASSERT_NE(curl, nullptr);
  EXPECT_TRUE(CurlLibraryLoaded());
  EXPECT_TRUE(LibraryMapped("libcurl"));

  std::string got;
  const std::string url = "file://" + (dir / "a%20file.txt").string();
  EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_URL, url.c_str()), CURLE_OK);             // a text
  EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L), CURLE_OK);                 // a long
  EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{1000}), CURLE_OK);  // a size
  EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Keep), CURLE_OK);         // a function
  EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got), CURLE_OK);              // data
  ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
  EXPECT_EQ(got, text);
  curl_off_t size = 0;
  EXPECT_EQ(curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &size), CURLE_OK);
  EXPECT_EQ(size, static_cast<curl_off_t>(text.size()));

  // An offset to resume from.
  EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, curl_off_t{5}), CURLE_OK);
  got.clear();
  ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
  EXPECT_EQ(got, text.substr(5));
  EXPECT_STRNE(curl_easy_strerror(CURLE_FILESIZE_EXCEEDED), "");
  curl_easy_cleanup(curl);

  curl_slist* list = curl_slist_append(nullptr, "X-A: 1");
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->data, "X-A: 1");
  curl_slist_free_all(list);
}

}  // namespace
