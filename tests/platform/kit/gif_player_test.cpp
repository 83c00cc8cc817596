/*
 * Plays a two-frame GIF against a clock the tests advance by hand, pumping after each advance
 * before the frame is read. A skin decodes the frames with their delays, and a player window draws
 * them and reports its start and stop as events. Other tests tie playing to the visibility of both
 * player and host, and give the decoder data it has to refuse.
 */
#include <vector>

#include "controls_fixture.h"
#include "platform/kit/sgif_player.h"

using namespace SOUI;

namespace {
std::uint32_t CentreColour(SHostWnd& host, SWindow* w) {
  SBitmap* bmp = host.Snapshot();
  CPoint c = w->GetWindowRect().CenterPoint();
  // The mask drops the top byte, leaving red as 0xFF0000; with no snapshot the result is 0, which
  // matches neither frame.
  std::uint32_t p = bmp ? bmp->PixelAt(c.x, c.y) & 0xFFFFFF : 0;
  if (bmp) bmp->Release();
  return p;
}
}  // namespace

TEST_F(KitControlsTest, GifSkinDecodesFramesAndPlayerRunsThemOnTheClock) {
  auto* gif = new SSkinGif;
  ASSERT_EQ(gif->SetAttribute(L"src", L"GIF:anim", TRUE), S_OK);
  ASSERT_EQ(gif->GetFrameCount(), 2);
  EXPECT_EQ(gif->GetFrameDelay(0), 100);
  EXPECT_EQ(gif->GetFrameDelay(1), 200);
  EXPECT_EQ(gif->GetSkinSize(), CSize(2, 2));
  EXPECT_EQ(gif->SetAttribute(L"src", L"LAYOUT:gif_test", TRUE), E_INVALIDARG);  // not a picture
  // A refused source leaves the frames loaded before it in place.
  EXPECT_EQ(gif->GetFrameCount(), 2);

  SHostWnd host(L"LAYOUT:gif_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  auto* player = host.FindChildByName2<SGifPlayer>(L"gif");
  ASSERT_NE(player, nullptr);
  std::vector<int> events;
  player->subscribeEvent<EventAnimateStart>([&](EventArgs* e) { events.push_back(e->GetID()); return true; });
  player->subscribeEvent<EventAnimateStop>([&](EventArgs* e) { events.push_back(e->GetID()); return true; });
  player->SetAniSkin(gif);
  // Drops the test's own reference while the player still has to draw the skin.
  gif->Release();
  player->Start();
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_EQ(CentreColour(host, player), 0xFF0000u);  // frame 0 red
  driver_->AdvanceTime(100);
  driver_->Pump();
  EXPECT_EQ(player->GetCurFrame(), 1);
  EXPECT_EQ(CentreColour(host, player), 0x0000FFu);  // frame 1 blue
  driver_->AdvanceTime(150);
  driver_->Pump();
  EXPECT_EQ(player->GetCurFrame(), 1);  // frame 1 shows 200 ms
  driver_->AdvanceTime(50);
  driver_->Pump();
  EXPECT_EQ(player->GetCurFrame(), 0);
  // "repeat" 2: after the second loop it stops on the last frame.
  for (int i = 0; i < 10; ++i) {
    // The second loop needs 100 + 200 = 300 ms; these 1000 ms run well past it, so a restart or a
    // second stop event would show.
    driver_->AdvanceTime(100);
    driver_->Pump();
  }
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(player->GetCurFrame(), 1);
  EXPECT_EQ(events, (std::vector<int>{EVT_ANI_START, EVT_ANI_STOP}));
}

TEST_F(KitControlsTest, GifPlayerFollowsItsWindowBeingHiddenAndShown) {
  SHostWnd host(L"LAYOUT:gif_test");
  ASSERT_TRUE(host.Create(nullptr));
  auto* player = host.FindChildByName2<SGifPlayer>(L"gif");
  ASSERT_NE(player, nullptr);
  auto* gif = new SSkinGif;
  ASSERT_EQ(gif->SetAttribute(L"src", L"GIF:anim", TRUE), S_OK);
  player->SetAniSkin(gif);
  gif->Release();
  // Stopped first, so that playing after the show can only come from the show.
  player->Stop();
  host.ShowWindow(SW_SHOW);
  EXPECT_TRUE(player->IsPlaying());  // shown with its window
  host.ShowWindow(SW_HIDE);
  EXPECT_FALSE(player->IsPlaying());
  player->SetVisible(FALSE);
  host.ShowWindow(SW_SHOW);
  EXPECT_FALSE(player->IsPlaying());  // hidden itself: its window showing does not start it
  player->SetVisible(TRUE);
  EXPECT_TRUE(player->IsPlaying());
}

TEST(KitGif, FrameCountOfBrokenData) {
  // The signature is right but the data ends before any frame, so the count is 0.
  const unsigned char truncated[] = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0, 255};
  EXPECT_EQ(CountGifFrames(truncated, sizeof truncated), 0);
  const unsigned char notGif[] = "PNG.............";
  EXPECT_EQ(CountGifFrames(notGif, sizeof notGif), 0);
  SSkinGif gif;
  EXPECT_FALSE(gif.LoadFromMemory(notGif, sizeof notGif));
  EXPECT_FALSE(gif.LoadFromFile("/nonexistent/x.gif"));
}
