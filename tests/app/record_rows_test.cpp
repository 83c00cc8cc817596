#include "app/record_rows.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// The list as plain rows: id and the number of its text in `texts`.
struct Model {
  std::vector<std::string> texts;
  std::vector<std::pair<int64_t, size_t>> rows;

  // Four NUL-ended fields, of varied lengths so that texts cross block ends,
  // in a few folders (one of them the root, one none at all).
  std::string NewText(std::mt19937& random) {
    static const char* const kFolders[] = {"/home/u/录音/", "/home/u/录音/", "/mnt/b/", "/", ""};
    const std::string n = std::to_string(texts.size());
    texts.push_back(kFolders[random() % 5] + ("take " + n) + std::string(random() % 900, 'x') + ".mp3" + '\0' +
                    "00:00:0" + n.back() + '\0' + "1.2MB" + '\0' + "2026-03-05" + '\0');
    return texts.back();
  }
  void ExpectHeldBy(const CRecordRows& list) const {
    ASSERT_EQ(list.Size(), rows.size());
    size_t wrong = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      const std::string& text = texts[rows[i].second];
      const std::string path = text.substr(0, text.find('\0'));
      const bool same = list.Id(i) == rows[i].first && list.Text(i) == text && list.Path(i) == path &&
                        list.PathIs(i, path) && !list.PathIs(i, path + "x") && !list.PathIs(i, path.substr(1));
      wrong += same ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0u);
  }
};

}  // namespace

// Megabytes of rows through growth into huge-page blocks, replacements and
// removals that compact the blocks more than once, and a filter.
TEST(RecordRows, RowsKeepTheirTextsThroughGrowthAndCompaction) {
  std::mt19937 random(7);
  CRecordRows list;
  Model model;
  for (int64_t id = 0; id < 6000; ++id) {
    const size_t at = id % 5 == 0 ? 0 : model.rows.size();  // some at the front, as new recordings go
    list.Insert(at, id, model.NewText(random));
    model.rows.insert(model.rows.begin() + static_cast<std::ptrdiff_t>(at), {id, model.texts.size() - 1});
  }
  model.ExpectHeldBy(list);
  // Each folder is kept once, whatever the number of its rows.
  EXPECT_EQ(list.FolderCount(), 4u);

  for (int n = 0; n < 7000 && !model.rows.empty(); ++n) {
    const size_t at = random() % model.rows.size();
    if (n % 3 == 0) {
      list.Replace(at, model.NewText(random));
      model.rows[at].second = model.texts.size() - 1;
    } else {
      list.Erase(at);
      model.rows.erase(model.rows.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  model.ExpectHeldBy(list);

  std::vector<char> keep(model.rows.size());
  std::vector<int64_t> goneIds;
  Model kept{model.texts, {}};
  for (size_t i = 0; i < model.rows.size(); ++i) {
    keep[i] = i % 4 != 1;
    if (keep[i]) {
      kept.rows.push_back(model.rows[i]);
    } else {
      goneIds.push_back(model.rows[i].first);
    }
  }
  EXPECT_EQ(list.KeepOnly(keep), goneIds);
  kept.ExpectHeldBy(list);

  while (!list.Empty()) list.Erase(list.Size() - 1);
  list.Append(5, kept.NewText(random));
  EXPECT_EQ(list.Id(0), 5);
  EXPECT_EQ(list.Text(0), kept.texts.back());
}
