/*
 * Drives the main window: finds the layout's controls, wires the caption, bottom and output parts,
 * and keeps everything on show in step with the recorder. OnInitView must come first, since the
 * other methods work through the pointers it fills and skip those left null. Until the first
 * picture is out, a request to show the ball is only remembered; OnFirstPainted carries it out,
 * makes the file list and tells of refused hot keys. UpdateRecordState sets buttons and texts,
 * then passes the recorder on to the clock, the wave panels, the output controls and the ball.
 */
#include "ui/shell/view_main.h"

#include <algorithm>
#include <cmath>

#include "app/bll_main.h"
#include "foundation/main_thread_call.h"
#include "foundation/app_paths.h"
#include "audio/format_catalog.h"
#include "audio/output_recorder.h"
#include "foundation/text_format.h"
#include "platform/effects/qae.h"
#include "platform/kit/accelerator.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/scombobox.h"
#include "platform/kit/win_api.h"
#include "platform/desktop/hot_keys.h"
#include "ui/controls/dlg_tip_china.h"
#include "ui/controls/hot_key_ctrl_ex.h"
#include "ui/controls/ctrl_name_table.h"
#include "ui/controls/os_classes.h"
#include "ui/controls/tr.h"
#include "ui/dialogs/dlg_filelist.h"
#include "ui/dialogs/part_output_arg.h"
#include "ui/shell/dlg_flow.h"
#include "ui/shell/part_bottom.h"
#include "ui/shell/part_caption.h"

namespace SOUI {

namespace {

// Names that ask for a kind of device instead of one device: IsRecordDeviceAvailable accepts each
// of them as soon as one usable device of that kind exists, whatever its id.
constexpr const wchar_t* kMicDefault = L"__device_in_capture_default";
constexpr const wchar_t* kRenderDefault = L"__device_in_render_default";
constexpr const wchar_t* kOutDefault = L"__device_out_default";

}  // namespace

// The output part exists from construction on, which lets the update methods use m_pPartOutputArg
// without a null check. Its links to the window and the settings follow in OnInitView.
SViewMain::SViewMain(const wchar_t* layoutName)
    : SDlgBaseWnd(layoutName), m_pPartOutputArg(std::make_unique<SPartOutputArg>(SPartOutputArg::Owner::MainView)) {}

SViewMain::~SViewMain() {
  // The windows that hang off this one go first, then this window, while
  // the handlers its parts point to still exist.
  m_pDlgFlow.reset();
  m_pDlgFilelist.reset();
  // Both dialog pointers are null by now, so the WM_DESTROY branch of OnHostMessage has only the
  // dispatcher's target left to deal with.
  if (m_hWnd) DestroyWindow();
}

// A control that the layout lacks leaves its pointer null, and later code tests for that. The
// steps build on each other: pointers, output part, part handlers and their layouts, styling,
// WM_INITDIALOG to the parts, and last the ball, which is given this view once its own window
// exists.
int SViewMain::OnInitView(CArgOutput* arg) {
  auto name = [](int n) { return CtrlNameTable[n]; };
  m_pWndSpeaker = FindChildByName(name(CtrlName::wnd_speaker));
  m_pWndMic = FindChildByName(name(CtrlName::wnd_mic));
  m_pWndDevLine = FindChildByName(name(CtrlName::wnd_devLine));
  m_pWndErrorSpeaker = FindChildByName(name(CtrlName::wnd_error_spkear));
  m_pWndErrorMic = FindChildByName(name(CtrlName::wnd_error_mic));
  m_pWndDescribe = FindChildByName(name(CtrlName::wnd_devDescribe));
  m_pBarMic = FindChildByName2<SSliderBar>(name(CtrlName::bar_mic));
  m_pBarSpeak = FindChildByName2<SSliderBar>(name(CtrlName::bar_speak));
  m_pBtnMic = FindChildByName2<SButton>(name(CtrlName::btn_mic));
  m_pBtnSpeak = FindChildByName2<SButton>(name(CtrlName::btn_speak));
  m_pBtnStart = FindChildByName2<SButton>(name(CtrlName::btn_start));
  m_pBtnStop = FindChildByName2<SButton>(name(CtrlName::btn_stop));
  m_pTxtState = FindChildByName(name(CtrlName::txt_state));
  m_pTxtEnd = FindChildByName(name(CtrlName::txt_end));
  m_pTxtTime = FindChildByName(name(CtrlName::txt_time));
  m_pPartCaption = FindChildByName2<SCtrlPart>(name(CtrlName::part_caption));
  m_pPartBottom = FindChildByName2<SCtrlPart>(name(CtrlName::part_bottom));
  m_pWaveSpeaker = FindChildByName2<SCtrlAudio>(name(CtrlName::wave_speaker));
  m_pWaveMic = FindChildByName2<SCtrlAudio>(name(CtrlName::wave_mic));
  m_pTabDevInfo = FindChildByName2<STabCtrl>(name(CtrlName::tab_devInfo));

  // The output part works on the window's root, not on an SCtrlPart of its own. All four links are
  // set before OnInit so that it can rely on them. The settings are passed as a pointer and must
  // stay valid for as long as the part uses them.
  m_pPartOutputArg->m_pHost = this;
  m_pPartOutputArg->m_pPart = GetRoot();
  m_pPartOutputArg->m_pViewMain = this;
  m_pPartOutputArg->m_pArg = arg;
  m_pPartOutputArg->OnInit();

  if (m_pPartCaption) m_parts.push_back(m_pPartCaption);
  if (m_pPartBottom) m_parts.push_back(m_pPartBottom);
  // A handler is made even when its part is missing and then gets null; only a part that exists is
  // listed in m_parts, given a src and sent WM_INITDIALOG.
  m_pCaption = std::make_unique<SPartCaptionOvs>(this, m_pPartCaption);
  m_pBottom = std::make_unique<SPartBottomOvs>(this, m_pPartBottom);
  if (m_pPartCaption) m_pPartCaption->SetAttribute(L"src", L"LAYOUTGLOBAL:part_main_caption_ovs");
  if (m_pPartBottom) m_pPartBottom->SetAttribute(L"src", L"LAYOUTGLOBAL:part_main_bottom_ovs");

  static constexpr OsClass kClasses[] = {
      {CtrlName::win_tb01, L"os_cls_win_tab01"},         {CtrlName::wnd_outputArg, L"os_cls_win_outpara"},
      {CtrlName::win_para_pos, L"os_cls_win_para_pos"},  {CtrlName::win_combos_pos, L"os_cls_win_combos_pos"},
      {CtrlName::win_line_pos, L"os_cls_win_line_pos"},  {CtrlName::win_btn_pos, L"os_cls_win_btn_pos"},
      {CtrlName::btn_set, L"os_cls_btn_normal"},         {CtrlName::btn_renwu, L"os_cls_btn_normal"},
      {CtrlName::btn_filelist, L"os_cls_btn_normal"},
  };
  ApplyOsClasses(GetRoot(), kClasses);
  const std::pair<int, const wchar_t*> skins[] = {
      {CtrlName::btn_set, L"os_md_btn_set"}, {CtrlName::btn_renwu, L"os_md_btn_timing"}, {CtrlName::btn_filelist, L"os_md_btn_list"}};
  for (const auto& [control, skin] : skins)
    if (SWindow* w = FindChildByName(name(control))) w->SetAttribute(L"skin", skin);
  for (int combo : {CtrlName::hz_cb, CtrlName::quality_cb, CtrlName::type_cb})
    if (SWindow* w = FindChildByName2<SComboBox>(name(combo))) w->SetAttribute(L"class", L"os_cls_main_cbx");
  // The text beside each of the three buttons clicks it too.
  for (int button : {CtrlName::btn_set, CtrlName::btn_renwu, CtrlName::btn_filelist})
    if (SWindow* w = FindChildByName(name(button))) ForwardLabelClicks(w);

  // The handler is attached before the message is sent; the other way round, WM_INITDIALOG would
  // reach a part with nobody to take it.
  if (m_pPartCaption) {
    m_pPartCaption->SetHandler(m_pCaption.get());
    m_pPartCaption->SSendMessage(WM_INITDIALOG);
  }
  if (m_pPartBottom) {
    m_pPartBottom->SetHandler(m_pBottom.get());
    m_pPartBottom->SSendMessage(WM_INITDIALOG);
  }
  // The microphone's waveform in the second colour.
  if (m_pWaveMic)
    for (int i = 0; i < 8; ++i) m_pWaveMic->UseAltBrush(i);

  // The ball is made now, so that the main window is placed beside it and
  // the recorder's state reaches it, and shown after the main window's first
  // picture, as is the file list, which nothing on the screen needs yet.
  m_pDlgFlow = std::make_unique<SDlgFlow>(L"LAYOUT:dlg_flow");
  // When the window cannot be made, the object stays behind with a null m_hWnd. That is why users
  // of the ball test the handle as well as the pointer.
  if (m_pDlgFlow->Create(GetDesktopWindow())) {
    m_pDlgFlow->SendMessage(WM_INITDIALOG);
    m_pDlgFlow->SetViewMain(this);
  }
  // The callback holds a bare this, so it may run only while the view lives.
  RunAfterFirstPaint([this] { OnFirstPainted(); });
  m_pPartOutputArg->FillFormatCombo();
  return 0;
}

// Takes the next sibling in the parent's child list for the label, so the layout must put the text
// directly after its button. With the children [button, text, other], a click on the text fires
// the button and the third child is untouched. A button that comes last gets no label. The
// subscription keeps a raw pointer, so the button must not be removed while its label stays.
void SViewMain::ForwardLabelClicks(SWindow* button) {
  SWindow* parent = button->GetParent();
  if (!parent) return;
  const auto& siblings = parent->Children();
  const auto it = std::find(siblings.begin(), siblings.end(), button);
  if (it == siblings.end() || it + 1 == siblings.end()) return;
  (*(it + 1))->GetEventSet()->subscribeEvent<EventCmd>([button](EventArgs* evt) {
    // The TRUE counts a disabled parent too, so the label is as dead as the button it stands for.
    if (!button->IsDisabled(TRUE)) button->FireCommand();
    // Ends the click here; otherwise it would also travel up to the label's parents, next to the
    // command the button has just fired.
    evt->bubbleUp = false;
    return true;
  });
}

// ------------------------------------------------------------- windows

void SViewMain::OnFirstPainted() {
  // Set before ShowFlowBall is called: while this is false that method only stores its argument,
  // and the ball would stay hidden.
  m_bFirstPainted = true;
  // A program on its way out opens no ball, no file list and no modal tip.
  if (CBllMain::GetInstance()->m_bExiting) return;
  ShowFlowBall(m_nFlowShowCmd);
  // Called for its side effect: the list's window is made now and kept hidden, ready for
  // ShowFileListDlg.
  GetFileListDlg();
  // Comes last because the modal tip holds this method up until the user closes it.
  TellRefusedHotKeys();
}

// Tells of single keys that the settings turned down and replaced. These are not the ids in
// m_refusedHotKeys, which are keys that could not be registered. An entry is passed over when its
// id has no action text or no key is in use for it now.
void SViewMain::TellRefusedHotKeys() {
  CFileMoreSetting& more = CBllMain::GetInstance()->m_files.moreSetting;
  if (more.refusedHotKeys.empty()) return;
  // Indexed by hot key id, so the order must follow the ids: id 0 opens the main window, id 1
  // starts or stops a recording, id 2 pauses or resumes, id 3 shows or hides the ball.
  static const wchar_t* const kActions[] = {L"打开主界面", L"开始/停止录制", L"暂停/恢复录制", L"显示/隐藏悬浮窗"};
  SMyDlgTipChina tip(Tr(L"提示"), Tr(L"确定"), SStringW());
  tip.m_bEditLines = false;
  for (const auto& [id, refused] : more.refusedHotKeys) {
    const auto used = more.hotKeys.find(id);
    if (id < 0 || id >= static_cast<int>(std::size(kActions)) || used == more.hotKeys.end()) continue;
    tip.AddTipText(TrFormat(L"“%s”的快捷键 %s 是单个按键，会让其他程序都收不到这个键，现改用 %s。",
                            Tr(kActions[id]).c_str(), HotKeyComboText(refused.vk, refused.mods).c_str(),
                            HotKeyComboText(used->second.vk, used->second.mods).c_str()));
  }
  // The entries are dropped and saved before the tip opens, so a program that ends while the tip
  // is still up does not repeat it at the next start.
  more.refusedHotKeys.clear();
  more.SaveIfChanged();
  tip.DoModal(m_hWnd);
}

// Makes the dialog on the first call and hands out the same one afterwards. The result is null
// when there is no main window to own it. If Create fails, the object is kept with a null m_hWnd
// and is not made again, so callers test both.
SDlgFilelist* SViewMain::GetFileListDlg() {
  if (m_pDlgFilelist || !m_hWnd) return m_pDlgFilelist.get();
  m_pDlgFilelist = std::make_unique<SDlgFilelist>(&CBllMain::GetInstance()->m_adapterFileList);
  if (m_pDlgFilelist->Create(GetDesktopWindow())) {
    m_pDlgFilelist->SendMessage(WM_INITDIALOG);
    m_pDlgFilelist->SetOwner(m_hWnd);
    m_pDlgFilelist->SetViewMain(this);
    m_pDlgFilelist->ShowWindow(SW_HIDE);
  }
  return m_pDlgFilelist.get();
}

// Before the first picture the ball is not on the screen yet, so the waiting command answers
// instead. This lets PlaceOnScreen, which runs before the window is shown, leave room for a ball
// that is still to come.
bool SViewMain::IsFlowBallShown() const {
  if (!m_pDlgFlow || !m_pDlgFlow->m_hWnd) return false;
  return m_bFirstPainted ? m_pDlgFlow->IsWindowVisible() != FALSE : m_nFlowShowCmd != SW_HIDE;
}

// The main window takes the ball's and the file list's windows down with it. Only the windows go:
// the two objects stay until the destructor. Every message, WM_DESTROY included, is still passed
// on to the base class.
bool SViewMain::OnHostMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
  if (msg == WM_DESTROY) {
    if (m_pDlgFlow && m_pDlgFlow->m_hWnd) m_pDlgFlow->DestroyWindow();
    if (m_pDlgFilelist && m_pDlgFilelist->m_hWnd) m_pDlgFilelist->DestroyWindow();
    // Calls handed over from now on wait for the next main window rather
    // than go to a handle that is gone.
    CMainThreadDispatcher& calls = CMainThreadDispatcher::GetInstance();
    // The target is cleared only if it is still this window; one that has been set to another
    // window since is left alone.
    if (calls.GetTargetWindow() == m_hWnd) calls.SetTargetWindow(nullptr);
  }
  return SDlgBaseWnd::OnHostMessage(msg, wParam, lParam, lResult);
}

// Centres the window, moves it left off the ball where there is room, then pulls it into the work
// area. The edges are corrected last, so they override the step aside for the ball.
void SViewMain::PlaceOnScreen() {
  CenterWindow();
  CRect rc = GetWindowRect();
  // The full primary screen serves only when no monitor information can be had.
  CRect work(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  MONITORINFO info;
  if (HMONITOR monitor = MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTOPRIMARY); monitor && GetMonitorInfoW(monitor, &info))
    work = info.rcWork;
  if (IsFlowBallShown()) {
    const CRect ball = m_pDlgFlow->GetWindowRect();
    CRect both;
    // The gap grows with the scale: 8 pixels at 100, and 8 * 150 / 100 = 12 at 150.
    const int gap = 8 * GetScale() / 100;
    // Moves only when the two overlap and the whole window fits to the left of the ball. With
    // work.left 0, a gap of 8, a width of 900 and the ball at 1000, 1000 - 8 - 900 = 92 fits, so a
    // right edge at 1100 shifts by 1000 - 8 - 1100 = -108 and the window starts at 92. The
    // std::min rules out a shift to the right.
    if (both.IntersectRect(rc, ball) && ball.left - gap - rc.Width() >= work.left)
      rc.OffsetRect(std::min(0, ball.left - gap - rc.right), 0);
  }
  // The caption stays on the screen even when the window is the larger.
  if (rc.right > work.right) rc.OffsetRect(work.right - rc.right, 0);
  if (rc.bottom > work.bottom) rc.OffsetRect(0, work.bottom - rc.bottom);
  // Left and top come after right and bottom so that they win. A window 1400 wide on a work area
  // from 0 to 1366 is first moved to -34 by the right edge, and then back to 0 here.
  if (rc.left < work.left) rc.OffsetRect(work.left - rc.left, 0);
  if (rc.top < work.top) rc.OffsetRect(0, work.top - rc.top);
  // SWP_NOSIZE makes the zero width and height count for nothing.
  SetWindowPos(nullptr, rc.left, rc.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SViewMain::ShowFlowWnd(bool show) { ShowFlowBall(show ? SW_SHOW : SW_HIDE); }

void SViewMain::ShowFlowBall(int cmdShow) {
  // A later command replaces the stored one, so OnFirstPainted carries out only the last.
  if (!m_bFirstPainted) m_nFlowShowCmd = cmdShow;
  // The ball takes no keys: the window the user types in keeps the keyboard.
  else if (m_pDlgFlow && m_pDlgFlow->m_hWnd) m_pDlgFlow->ShowWindow(cmdShow == SW_SHOW ? SW_SHOWNOACTIVATE : cmdShow);
}

HWND SViewMain::GetFlowHwnd() { return m_pDlgFlow ? m_pDlgFlow->m_hWnd : nullptr; }

void SViewMain::ShowFileListDlg() {
  // The window opens once the list is read, not empty before it: asked
  // before, it is asked again then (by the hub, which outlives the view).
  CBllMain* hub = CBllMain::GetInstance();
  if (!hub->m_adapterFileList.IsLoaded()) {
    // Captures the hub and not this: m_pViewMain is read only when the list is ready, and a null
    // view then means that nothing is opened.
    hub->m_files.recordFiles.WhenLoaded([hub] {
      if (IViewMain* view = hub->m_pViewMain) view->ShowFileListDlg();
    });
    return;
  }
  if (SDlgFilelist* list = GetFileListDlg(); list && list->m_hWnd) list->ShowList();
}

// Keeps the address of the caller's handle variable, not the handle, so GetModalSlotHwnd sees a
// window that is made or closed later. The variable must therefore outlive its slot, or the slot
// be set to null first. A slot out of range is ignored.
void SViewMain::SetModalSlot(ModalSlot slot, const HWND* hwnd) {
  const int i = static_cast<int>(slot);
  if (i >= 0 && i < kModalSlotCount) m_modalSlots[i] = hwnd;
}

HWND SViewMain::GetModalSlotHwnd(ModalSlot slot) {
  const int i = static_cast<int>(slot);
  return i >= 0 && i < kModalSlotCount && m_modalSlots[i] ? *m_modalSlots[i] : nullptr;
}

// With reg, starts a fresh list of refused ids and tries each key on this window, which must exist
// by then. Without reg, releases just the ids in the given map, so it needs the ids that were
// registered; the list of refused ids stays as it is.
void SViewMain::RegisterHotKeys(const std::map<int, CHotKeyInfo>& hotKeys, bool reg) {
  if (reg) m_refusedHotKeys.clear();
  // A desktop that grabs no keys for programs: nothing to try, nothing to say.
  const HotKeySupport support = GlobalHotKeySupport();
  if (support == HotKeySupport::NotOnThisDesktop) return;
  for (const auto& [id, key] : hotKeys) {  // ascending ids
    if (!reg) {
      UnregisterHotKey(m_hWnd, id);
    } else if (!IsHotKeyCombination(key.vk, key.mods)) {
      continue;  // no key, or one that would be taken from every program
    } else if (!RegisterHotKey(m_hWnd, id, key.mods, key.vk) && support == HotKeySupport::Grabs) {
      m_refusedHotKeys.push_back(id);  // another program holds it: it stays inactive
    }
  }
}

// ------------------------------------------------------------- the record state

SStringW SViewMain::HotKeyText(const std::map<int, CHotKeyInfo>& hotKeys, int id) const {
  // A key that does nothing is not advertised: none on a desktop without key
  // grabs, nor one that another program holds.
  if (GlobalHotKeySupport() == HotKeySupport::NotOnThisDesktop) return SStringW();
  // The list dates from the last RegisterHotKeys, so the keys must be registered before the texts
  // are refreshed. An empty result leaves the second line of the button texts blank.
  if (std::find(m_refusedHotKeys.begin(), m_refusedHotKeys.end(), id) != m_refusedHotKeys.end()) return SStringW();
  const auto it = hotKeys.find(id);
  if (it == hotKeys.end()) return SStringW();
  return HotKeyComboText(it->second.vk, it->second.mods);
}

// WAV is described without a quality. OGG and FLAC call the value a quality parameter, the other
// formats a bit rate. The texts go through TrFormat, so a translation must keep the conversions in
// the same order and of the same types: two %s, one %d, then %s or %0.2f.
SStringW SViewMain::DescribeSettings(const CArgOutput& arg) {
  const SStringW channels = Tr(arg.channels == 1 ? L"单声道" : L"双声道");
  const std::wstring format = GetFileTypeById(arg.formatId).display;
  if (arg.formatId == FILE_TYPE_WAV)
    return TrFormat(L"录制声道：%s     输出格式：%s      采样率：%dHz ", channels.c_str(), format.c_str(), arg.sampleRate);
  // The quality as the quality combo names it ("256kbps", "无损"); a stored
  // value the format does not offer as a number.
  const bool level = arg.formatId == FILE_TYPE_OGG || arg.formatId == FILE_TYPE_FLAC;
  // An empty label means that the format does not offer the stored value, and the number itself is
  // shown: 192.5 in a bit rate format becomes "192.50kbps".
  const SStringW quality = SPartOutputArg::QualityLabel(arg.formatId, arg.quality);
  if (!quality.IsEmpty())
    return TrFormat(level ? L"录制声道：%s     输出格式：%s      采样率：%dHz     质量参数：%s"
                          : L"录制声道：%s     输出格式：%s      采样率：%dHz     比特率：%s",
                    channels.c_str(), format.c_str(), arg.sampleRate, quality.c_str());
  if (level)
    return TrFormat(L"录制声道：%s     输出格式：%s      采样率：%dHz     质量参数：%0.2f", channels.c_str(), format.c_str(),
                    arg.sampleRate, arg.quality);
  return TrFormat(L"录制声道：%s     输出格式：%s      采样率：%dHz     比特率：%0.2fkbps", channels.c_str(), format.c_str(),
                  arg.sampleRate, arg.quality);
}

// Can be called at any change, since it sets each control anew from the recorder and the settings
// instead of building on what was shown before.
void SViewMain::UpdateRecordState(COutputRecorder& recorder, const CFileMoreSetting& more) {
  const SStringW startKey = HotKeyText(more.hotKeys, ID_HOTKEY_START_STOP);
  const SStringW pauseKey = HotKeyText(more.hotKeys, ID_HOTKEY_PAUSE);
  // One hot key both starts and stops, so startKey appears here as well as in the ready text
  // below. The line break puts the key under the word.
  const SStringW stopText = TrFormat(L"停止\n%s", startKey.c_str());
  if (m_pTxtEnd) m_pTxtEnd->SetWindowText(stopText);
  if (m_pBtnStop) m_pBtnStop->SetAttribute(L"tip", stopText);
  if (m_pBtnStart) m_pBtnStart->EnableWindow(TRUE);

  // Both flags come from a single read of the atomic, so they describe the same moment.
  const int state = recorder.state.load();
  const bool recording = (state & REC_STATE_RECORDING) != 0;
  const bool paused = (state & REC_STATE_PAUSED) != 0;
  SStringW text;
  // The start picture also serves a paused recording, where the button means continue; only a
  // running one shows the pause picture.
  const wchar_t* skin = L"md_btn_recordStart";
  // A paused flag without the recording flag counts as not recording and ends in the last branch.
  if (recording && paused) {
    text = TrFormat(L"继续\n%s", pauseKey.c_str());
  } else if (recording) {
    text = TrFormat(L"暂停\n%s", pauseKey.c_str());
    skin = L"md_btn_recordPause";
  } else {
    text = TrFormat(L"开始\n%s", startKey.c_str());
  }
  if (m_pBtnStart) {
    m_pBtnStart->SetAttribute(L"skin", skin);
    m_pBtnStart->SetAttribute(L"tip", text);
  }
  if (m_pTxtState) m_pTxtState->SetWindowText(text);

  // All four are enabled first and some disabled again below, so nothing stays grey from an
  // earlier recording with another source.
  for (SWindow* w : {static_cast<SWindow*>(m_pBarSpeak), static_cast<SWindow*>(m_pBarMic),
                     static_cast<SWindow*>(m_pBtnSpeak), static_cast<SWindow*>(m_pBtnMic)})
    if (w) w->EnableWindow(TRUE);
  if (m_pBtnStop) m_pBtnStop->EnableWindow(recording);
  if (recording) {
    const CArgOutput& rec = recorder.settings;
    // A named device of the one source recorded: the other source's volume has nothing to act on.
    if (rec.sourceMode == SOURCE_MODE_SYSTEM && !rec.speakerName.empty()) {
      if (m_pBtnMic) m_pBtnMic->EnableWindow(FALSE);
      if (m_pBarMic) m_pBarMic->EnableWindow(FALSE);
    } else if (rec.sourceMode == SOURCE_MODE_MIC && !rec.micName.empty()) {
      if (m_pBtnSpeak) m_pBtnSpeak->EnableWindow(FALSE);
      if (m_pBarSpeak) m_pBarSpeak->EnableWindow(FALSE);
    }
  }
  // A recording is described by what it records with; otherwise the line
  // tells what the next recording will use.
  if (m_pWndDescribe)
    m_pWndDescribe->SetWindowText(
        DescribeSettings(recording ? recorder.settings : CBllMain::GetInstance()->m_files.outputArgument.args));

  UpdateTimeText(recorder);
  UpdateWavePanels(recorder);
  m_pPartOutputArg->EnableControls(recorder);
  if (m_pDlgFlow && m_pDlgFlow->m_hWnd) m_pDlgFlow->UpdateButtons(recorder);
}

// ------------------------------------------------------------- devices and waves

bool SViewMain::IsRecordDeviceAvailable(int kind, const std::wstring& id, const std::wstring& name) {
  // Counts the usable devices of each kind while looking for an exact match of type, id and name.
  // A default name is decided by its count first, without a look at kind or id: kRenderDefault is
  // available with one loopback device present. With none, only an exact match can still make the
  // answer true.
  int microphones = 0, loopbacks = 0, outputs = 0;
  bool found = false;
  for (const auto& device : CBllMain::GetInstance()->GetDeviceList()) {
    if (!device) continue;
    const CqDevInfo info = device->GetInfo();
    if (info.type == DEV_TYPE_MIC && info.inChannels > 0) ++microphones;
    if (info.type == DEV_TYPE_LOOPBACK && info.inChannels >= 1) ++loopbacks;
    if (info.type == DEV_TYPE_OUTPUT && info.outChannels >= 1) ++outputs;
    if (info.type == kind && info.id == id && info.name == name) found = true;
  }
  if (name == kMicDefault && microphones > 0) return true;
  if (name == kRenderDefault && loopbacks > 0) return true;
  if (name == kOutDefault && outputs > 0) return true;
  return found;
}

// Points a waveform at a device and at the recording's tap for it. Runs on each refresh during a
// recording, so it must cost nothing when the waveform already shows the right thing.
void SViewMain::FollowDevice(SCtrlAudio* wave, std::shared_ptr<CCaptureTap> tap, int kind, const std::wstring& id,
                             const std::wstring& name) {
  if (!wave) return;
  CqAudioDev& device = wave->GetRecorder().GetDevice();
  const CqDevInfo info = device.GetInfo();
  const bool running = (wave->State().load() & SCtrlAudio::STATE_RUNNING) != 0;
  // Without this return each refresh would stop and restart the waveform. The feed is compared as
  // well, because the same device with a different tap still needs a restart.
  if (info.id == id && info.name == name && running && wave->GetFeed() == tap) return;
  // The device stays the waveform's description of what it shows; its
  // blocks come from the recording, which captures that device already.
  device.ModifyInfo([&](CqDevInfo& d) {
    d.type = kind;
    d.id = id;
    d.name = name;
  });
  // A running waveform is stopped before its feed is changed, and started again only with the new
  // tap in place.
  if (running) wave->Stop();
  wave->FeedFrom(std::move(tap));
  wave->Start();
}

// A null weight leaves that attribute untouched, as the line between the two panels needs.
void SViewMain::SetPanelSize(SWindow* panel, const wchar_t* size, const wchar_t* weight) {
  if (!panel) return;
  panel->SetAttribute(L"size", size);
  if (weight) panel->SetAttribute(L"weight", weight);
}

void SViewMain::UpdateWavePanels(COutputRecorder& recorder) {
  const int state = recorder.state.load();
  const bool recording = (state & REC_STATE_RECORDING) != 0;
  const CArgOutput& rec = recorder.settings;
  if (recording) {
    // Each case sets all three elements, because the recording before may have collapsed any of
    // them. An unknown mode leaves them as they are.
    switch (rec.sourceMode) {
      case SOURCE_MODE_SYSTEM:
        // The panel of the source that is not recorded shrinks to nothing with weight 0, and the
        // dividing line goes with it.
        SetPanelSize(m_pWndMic, L"0,0", L"0");
        SetPanelSize(m_pWndSpeaker, L"-2,138", L"1");
        SetPanelSize(m_pWndDevLine, L"0,0", nullptr);
        break;
      case SOURCE_MODE_MIC:
        SetPanelSize(m_pWndSpeaker, L"0,0", L"0");
        SetPanelSize(m_pWndMic, L"-2,138", L"1");
        SetPanelSize(m_pWndDevLine, L"0,0", nullptr);
        break;
      case SOURCE_MODE_BOTH:
        SetPanelSize(m_pWndSpeaker, L"-2,138", L"1");
        SetPanelSize(m_pWndMic, L"-2,138", L"1");
        SetPanelSize(m_pWndDevLine, L"-2,2", nullptr);
        break;
      default: break;
    }
  }
  // Page 1 belongs to a recording, page 0 to the ready state.
  if (m_pTabDevInfo) m_pTabDevInfo->SetCurSel(recording ? 1 : 0);
  if (recording) {
    if (rec.sourceMode == SOURCE_MODE_SYSTEM || rec.sourceMode == SOURCE_MODE_BOTH)
      FollowDevice(m_pWaveSpeaker, recorder.Tap(SOURCE_SYSTEM), DEV_TYPE_LOOPBACK, rec.speakerId, rec.speakerName);
    if (rec.sourceMode == SOURCE_MODE_MIC || rec.sourceMode == SOURCE_MODE_BOTH)
      FollowDevice(m_pWaveMic, recorder.Tap(SOURCE_MIC), DEV_TYPE_MIC, rec.micId, rec.micName);
    // The mark depends on the device list at this moment, so a refresh after the device has come
    // back takes it away again.
    if (m_pWndErrorSpeaker)
      m_pWndErrorSpeaker->SetVisible(!IsRecordDeviceAvailable(DEV_TYPE_LOOPBACK, rec.speakerId, rec.speakerName));
    if (m_pWndErrorMic) m_pWndErrorMic->SetVisible(!IsRecordDeviceAvailable(DEV_TYPE_MIC, rec.micId, rec.micName));
  } else {
    if (m_pWaveSpeaker) m_pWaveSpeaker->Stop();
    if (m_pWaveMic) m_pWaveMic->Stop();
  }
  const bool paused = (state & REC_STATE_PAUSED) != 0;
  for (SCtrlAudio* wave : {m_pWaveSpeaker, m_pWaveMic}) {
    if (!wave) continue;
    // Only the paused bit is changed; STATE_RUNNING lives in the same atomic and must survive,
    // since FollowDevice reads it.
    if (paused) wave->State().fetch_or(SCtrlAudio::STATE_PAUSED);
    else wave->State().fetch_and(~SCtrlAudio::STATE_PAUSED);
  }
}

// ------------------------------------------------------------- time and volumes

SStringW SViewMain::ElapsedText(int64_t ms) { return DurationToHms(std::max<int64_t>(ms, 0)).c_str(); }

void SViewMain::UpdateTimeText(COutputRecorder& recorder) {
  // Once a recording has ended the clock is back at zero, beside the ready page.
  const bool recording = (recorder.state.load() & REC_STATE_RECORDING) != 0;
  const int64_t ms = recording ? recorder.elapsedMs.load() : 0;
  // A negative time during a recording leaves the last text standing.
  if (ms < 0) return;
  const SStringW text = ElapsedText(ms);
  if (m_pTxtTime) m_pTxtTime->SetWindowText(text);
  if (m_pDlgFlow && m_pDlgFlow->m_hWnd && m_pDlgFlow->GetTimeWnd()) m_pDlgFlow->GetTimeWnd()->SetWindowText(text);
}

// The first volume effect that has arguments decides. Without one the ratio is 1.0, which puts the
// slider at 100.
float SViewMain::VolumeOf(const CEffectArgList& list) {
  for (const CEffectArg& e : list)
    if (e.effectType == AE_EFFECT_VOLUME && e.args) return e.args->GetFloat(QAE::kArgVolumeRatio, 1.0f);
  return 1.0f;
}

// Rounds down and does not clamp: 0.35f gives 35, 0.996f gives 99 and 1.5f gives 150.
int SViewMain::VolumeSliderValue(float ratio) {
  // 0.35f is 34.99999... hundredths: the small lift keeps 35 (and 0.005 at 0).
  return static_cast<int>(std::floor(static_cast<double>(ratio) * 100.0 + 1e-4));
}

// A null arg refreshes the combos only and leaves sliders and buttons as they are.
void SViewMain::UpdateVolumeState(CArgOutput* arg) {
  m_pPartOutputArg->RefreshArgCombos();
  if (!arg) return;
  const int mic = VolumeSliderValue(VolumeOf(arg->micEffects));
  const int speaker = VolumeSliderValue(VolumeOf(arg->speakerEffects));
  if (m_pBarMic) m_pBarMic->SetValue(mic);
  if (m_pBarSpeak) m_pBarSpeak->SetValue(speaker);
  // The picture follows the slider value, not the ratio: 0.009 comes out as 0 and so shows as
  // muted.
  if (m_pBtnMic) m_pBtnMic->SetAttribute(L"skin", mic > 0 ? L"md_btn_volume_micNormal" : L"md_btn_volume_micMuted");
  if (m_pBtnSpeak)
    m_pBtnSpeak->SetAttribute(L"skin", speaker > 0 ? L"md_btn_volume_speakerNormal" : L"md_btn_volume_speakerMuted");
}

}  // namespace SOUI
