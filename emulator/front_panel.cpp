/*
 * Turns key codes and status values into the picture of a small LCD with a title bar, content
 * lines and five soft keys. Both key and setStatus change the state first and then call redraw,
 * which paints the whole screen into a second canvas and swaps it in only if a pixel differs. The
 * current screen selects one soft-key table, which supplies both the labels drawn and the actions
 * run, so the two cannot disagree. Screen changes happen in pressKey, softKey, openMenu and back,
 * none of which draws anything itself.
 */
#include "emulator/front_panel.h"

#include <algorithm>
#include <string>

namespace quibran::emu {

namespace {

// Screen layout: title bar, content lines, soft-key bar.
constexpr int kTitleBarHeight = 20;
constexpr int kTitleScale = 2;
constexpr int kContentTop = 26;
constexpr int kLineStep = 12;
constexpr int kLabelX = 6;
// Column 90: labels start at 6 and have room for 14 cells of 6 pixels. "Lost packets:" takes 13 of
// them; a label of more than 14 would run into its value.
constexpr int kValueX = kLabelX + 14 * kLcdFontWidth;
constexpr int kSoftKeyBarTop = 222;
// 320 / 5 = 64 pixels per key, so the five boxes fill the width exactly and a label of up to 10
// characters fits.
constexpr int kSoftKeyWidth = kLcdWidth / 5;
constexpr int kMenuTop = 30;
constexpr int kMenuStep = 22;
constexpr int kMenuScale = 2;
constexpr int kMenuLineChars = 24; // the selected line is a bar of this many cells

constexpr uint8_t kPaper = ToIndex(LcdColour::Backlight);
constexpr uint8_t kInk = ToIndex(LcdColour::Black);

enum class SoftAction : uint8_t {
    None,
    OpenMenu,
    ShowChannel1,
    ShowChannel2,
    ShowClock,
    ShowAbout,
    MenuOpen,
    MenuUp,
    MenuDown,
    Back,
};

// The label is only a view, so its text must outlive the table. The tables below use string
// literals, which is why softKeyLabel can hand the view out.
struct SoftKey {
    std::string_view label;
    SoftAction action;
};

using SoftKeys = std::array<SoftKey, 5>;

// Position 0 is F1 and position 4 is F5. In these tables an unused position pairs an empty label
// with None, so the bar shows no key that does nothing.
constexpr SoftKeys kStatusKeys = {{{"Menu", SoftAction::OpenMenu},
                                   {"Ch 1", SoftAction::ShowChannel1},
                                   {"Ch 2", SoftAction::ShowChannel2},
                                   {"Clock", SoftAction::ShowClock},
                                   {"About", SoftAction::ShowAbout}}};
constexpr SoftKeys kMenuKeys = {{{"Open", SoftAction::MenuOpen},
                                 {"Up", SoftAction::MenuUp},
                                 {"Down", SoftAction::MenuDown},
                                 {"", SoftAction::None},
                                 {"Back", SoftAction::Back}}};
constexpr SoftKeys kChannelKeys = {{{"Menu", SoftAction::OpenMenu},
                                    {"Ch 1", SoftAction::ShowChannel1},
                                    {"Ch 2", SoftAction::ShowChannel2},
                                    {"", SoftAction::None},
                                    {"Back", SoftAction::Back}}};
constexpr SoftKeys kPlainKeys = {{{"Menu", SoftAction::OpenMenu},
                                  {"", SoftAction::None},
                                  {"", SoftAction::None},
                                  {"", SoftAction::None},
                                  {"Back", SoftAction::Back}}};

// Returns a reference to a constant table, so it stays valid when the action run from it changes
// the screen.
const SoftKeys& SoftKeysOf(PanelScreen screen) {
    switch (screen) {
    case PanelScreen::Status:
        return kStatusKeys;
    case PanelScreen::Menu:
        return kMenuKeys;
    case PanelScreen::Channel1:
    case PanelScreen::Channel2:
        return kChannelKeys;
    case PanelScreen::Clock:
    case PanelScreen::About:
        break;
    }
    return kPlainKeys;
}

// Channel 2 gives 2. The menu itself is not an entry and gives 0, so the result can be used as an
// index for every screen.
int MenuIndexOf(PanelScreen screen) {
    const auto& entries = FrontPanel::kMenuEntries;
    const auto it = std::find(entries.begin(), entries.end(), screen);
    return it == entries.end() ? 0 : static_cast<int>(it - entries.begin());
}

// Draws "label" and its value on content line `line`.
void DrawField(LcdCanvas& c, int line, std::string_view label, std::string_view value,
               uint8_t valueInk = kInk) {
    const int y = kContentTop + line * kLineStep;
    c.drawText(kLabelX, y, label, kInk);
    c.drawText(kValueX, y, value, valueInk);
}

void DrawLinkField(LcdCanvas& c, int line, const PanelStatus& s) {
    DrawField(c, line, "Link:", s.linkConnected ? "Connected" : "No link",
              s.linkConnected ? ToIndex(LcdColour::DarkGreen) : ToIndex(LcdColour::DarkRed));
}

void DrawStateField(LcdCanvas& c, int line, const PanelStatus& s) {
    DrawField(c, line, "State:", s.measuring ? "Measuring" : "Idle",
              s.measuring ? ToIndex(LcdColour::DarkGreen) : kInk);
}

// "CAN" and "500 kbit/s" give "CAN  500 kbit/s". If one part is empty the other stands alone,
// without stray spaces.
std::string ChannelText(const PanelChannelStatus& ch) {
    if (ch.bitRate.empty()) return ch.protocol;
    if (ch.protocol.empty()) return ch.bitRate;
    return ch.protocol + "  " + ch.bitRate;
}

void DrawStatusScreen(LcdCanvas& c, const PanelStatus& s) {
    DrawField(c, 0, "Model:", s.model);
    DrawField(c, 1, "Serial no.:", s.serialNumber);
    DrawField(c, 2, "Firmware:", s.firmware);
    DrawLinkField(c, 3, s);
    DrawStateField(c, 4, s);
    DrawField(c, 5, "Function:", s.function);
    // The temporary string lives until DrawField returns, which is enough because the text is
    // drawn at once and no view of it is kept.
    DrawField(c, 6, "Channel 1:", ChannelText(s.channels[0]));
    DrawField(c, 7, "Channel 2:", ChannelText(s.channels[1]));
    DrawField(c, 8, "Records:", std::to_string(s.recordsProduced));
    DrawField(c, 9, "Lost packets:", std::to_string(s.lostPackets),
              s.lostPackets != 0 ? ToIndex(LcdColour::DarkRed) : kInk);
    DrawField(c, 10, "Clock:", s.clock);
}

void DrawMenuScreen(LcdCanvas& c, int selection) {
    const auto& entries = FrontPanel::kMenuEntries;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Numbers start at 1 to match the digit keys: pressKey opens entry code - 1.
        std::string line = std::to_string(i + 1) + " " + std::string(PanelScreenTitle(entries[i]));
        // Equal length gives every entry the same bar width when selected: 24 * 12 = 288 pixels at
        // scale 2, from x = 6 to 294. A longer line would be cut.
        line.resize(kMenuLineChars, ' ');
        const int y = kMenuTop + static_cast<int>(i) * kMenuStep;
        if (static_cast<int>(i) == selection)
            c.drawTextOn(kLabelX, y, line, kPaper, kInk, kMenuScale);
        else
            c.drawText(kLabelX, y, line, kInk, kMenuScale);
    }
}

// The channel is a zero-based index, 0 for the screen titled "Channel 1", and is not range-checked
// here.
void DrawChannelScreen(LcdCanvas& c, const PanelStatus& s, int channel) {
    const PanelChannelStatus& ch = s.channels[static_cast<size_t>(channel)];
    DrawField(c, 0, "Protocol:", ch.protocol);
    DrawField(c, 1, "Bit rate:", ch.bitRate);
    DrawField(c, 2, "Function:", s.function);
    DrawStateField(c, 3, s);
}

void DrawClockScreen(LcdCanvas& c, const PanelStatus& s) {
    c.drawText(kLabelX, kContentTop, "Date and time", kInk);
    const int width = LcdCanvas::TextWidth(s.clock, 2);
    // A clock text of 19 characters is 228 pixels wide and starts at (320 - 228) / 2 = 46. For a
    // very long text the centred start would drop below 6 or even go negative; max then keeps the
    // beginning visible and the right end is clipped.
    c.drawText(std::max(kLabelX, (kLcdWidth - width) / 2), 100, s.clock, kInk, 2);
}

void DrawAboutScreen(LcdCanvas& c, const PanelStatus& s) {
    c.drawText(kLabelX, kContentTop, "Virtual analyzer (zxemu)", kInk);
    DrawField(c, 2, "Model:", s.model);
    DrawField(c, 3, "Serial no.:", s.serialNumber);
    DrawField(c, 4, "Firmware:", s.firmware);
}

void DrawTitleBar(LcdCanvas& c, std::string_view title, bool shift) {
    c.fillRect(0, 0, kLcdWidth, kTitleBarHeight, ToIndex(LcdColour::Navy));
    c.drawText(4, (kTitleBarHeight - kLcdFontHeight * kTitleScale) / 2, title,
               ToIndex(LcdColour::White), kTitleScale);
    if (shift) {
        constexpr std::string_view kShift = "SHIFT";
        // "SHIFT" is 5 * 6 = 30 pixels wide, so it starts at 286 and its last cell ends 4 pixels
        // from the right edge.
        c.drawText(kLcdWidth - 4 - LcdCanvas::TextWidth(kShift), (kTitleBarHeight - 8) / 2, kShift,
                   ToIndex(LcdColour::Yellow));
    }
}

void DrawSoftKeys(LcdCanvas& c, const SoftKeys& keys) {
    const int height = kLcdHeight - kSoftKeyBarTop;
    for (size_t i = 0; i < keys.size(); ++i) {
        const int x = static_cast<int>(i) * kSoftKeyWidth;
        c.fillRect(x, kSoftKeyBarTop, kSoftKeyWidth, height, ToIndex(LcdColour::LightGrey));
        c.drawRect(x, kSoftKeyBarTop, kSoftKeyWidth, height, ToIndex(LcdColour::DarkGrey));
        const int width = LcdCanvas::TextWidth(keys[i].label);
        // "Ch 1" is 24 pixels wide and so starts (64 - 24) / 2 = 20 pixels into its box.
        c.drawText(x + (kSoftKeyWidth - width) / 2,
                   kSoftKeyBarTop + (height - kLcdFontHeight) / 2 + 1, keys[i].label, kInk);
    }
}

} // namespace

// The ranges hold 25 + 3 + 4 + 5 = 37 codes. The shift flag must be removed first: 163 is false
// here although 35 is true.
bool IsPanelKeyCode(uint8_t code) {
    return code <= 24 || (code >= 28 && code <= 30) || (code >= 32 && code <= 35) ||
           (code >= 49 && code <= 53);
}

std::string_view PanelScreenTitle(PanelScreen screen) {
    switch (screen) {
    case PanelScreen::Status:
        return "Status";
    case PanelScreen::Menu:
        return "Menu";
    case PanelScreen::Channel1:
        return "Channel 1";
    case PanelScreen::Channel2:
        return "Channel 2";
    case PanelScreen::Clock:
        return "Clock";
    case PanelScreen::About:
        return "About";
    }
    return "";
}

// Draws straight into canvas_ instead of through redraw, so the first picture keeps revision 1.
FrontPanel::FrontPanel() : canvas_(kPaper), scratch_(kPaper) {
    draw(canvas_);
}

void FrontPanel::key(uint8_t code, bool pressed) {
    // 0x83 becomes 3 and 163 becomes 35, so both forms of a key take the same path.
    const auto base = static_cast<uint8_t>(code & ~kShiftedCodeFlag);
    if (!IsPanelKeyCode(base)) return;
    const auto k = static_cast<PanelKey>(base);
    // Shift comes first because it is the one key whose release matters; the other branch drops
    // releases.
    if (k == PanelKey::Shift) {
        shiftHeld_ = pressed;
    } else {
        if (!pressed) return;
        // Either source of shift is enough. The flag is not stored in shiftHeld_, so it affects
        // this press alone and does not light "SHIFT" in the title bar.
        pressKey(k, shiftHeld_ || (code & kShiftedCodeFlag) != 0);
    }
    redraw();
}

void FrontPanel::setStatus(const PanelStatus& status) {
    // Saves a full repaint when the same values are reported again. A changed value that the
    // current screen does not show gets past this test, but redraw then finds equal pixels and
    // keeps the revision.
    if (status == status_) return;
    status_ = status;
    redraw();
}

void FrontPanel::render(uint8_t (&out)[kLcdImageSize]) const {
    WriteLcdImage(canvas_, out);
}

std::string_view FrontPanel::softKeyLabel(int index) const {
    if (index < 0 || index >= 5) return {};
    return SoftKeysOf(screen_)[static_cast<size_t>(index)].label;
}

// Digits and F1..F5 are handled by range before the switch, because both turn their code into an
// index. Only digits look at the shift state.
void FrontPanel::pressKey(PanelKey k, bool shifted) {
    const uint8_t code = ToCode(k);
    if (code <= ToCode(PanelKey::Digit15)) {
        // Stops digits 0 and 6..15 with or without shift, which keeps code - 1 within 0..4 for
        // both uses below. Shifted 3 runs soft key 2; plain 3 in the menu opens entry 2, Channel
        // 2.
        if (code < 1 || code > 5) return;
        if (shifted)
            softKey(code - 1);
        else if (screen_ == PanelScreen::Menu)
            screen_ = kMenuEntries[static_cast<size_t>(code - 1)];
        return;
    }
    if (code >= ToCode(PanelKey::F1) && code <= ToCode(PanelKey::F5)) {
        softKey(code - ToCode(PanelKey::F1));
        return;
    }
    const int last = static_cast<int>(kMenuEntries.size()) - 1;
    const bool inMenu = screen_ == PanelScreen::Menu;
    const bool onChannel = screen_ == PanelScreen::Channel1 || screen_ == PanelScreen::Channel2;
    switch (k) {
    case PanelKey::Menu:
        if (inMenu)
            screen_ = PanelScreen::Status;
        else
            openMenu();
        break;
    case PanelKey::Up:
        if (inMenu) selection_ = std::max(selection_ - 1, 0);
        break;
    case PanelKey::Down:
        if (inMenu) selection_ = std::min(selection_ + 1, last);
        break;
    case PanelKey::PageUp:
        if (inMenu) selection_ = 0;
        if (onChannel) screen_ = PanelScreen::Channel1;
        break;
    case PanelKey::PageDown:
        if (inMenu) selection_ = last;
        if (onChannel) screen_ = PanelScreen::Channel2;
        break;
    case PanelKey::Enter:
    case PanelKey::Right:
        // No range check is needed: the moves clamp selection_ to 0..4, the page keys set it to an
        // end, and MenuIndexOf returns a valid index.
        if (inMenu) screen_ = kMenuEntries[static_cast<size_t>(selection_)];
        break;
    case PanelKey::Left:
        back();
        break;
    default: // Y, Delete, Insert, L, P, R, S: no function on these screens
        break;
    }
}

void FrontPanel::softKey(int index) {
    // The index is not checked here, unlike in softKeyLabel; pressKey passes only 0..4.
    switch (SoftKeysOf(screen_)[static_cast<size_t>(index)].action) {
    case SoftAction::None:
        break;
    case SoftAction::OpenMenu:
        openMenu();
        break;
    case SoftAction::ShowChannel1:
        screen_ = PanelScreen::Channel1;
        break;
    case SoftAction::ShowChannel2:
        screen_ = PanelScreen::Channel2;
        break;
    case SoftAction::ShowClock:
        screen_ = PanelScreen::Clock;
        break;
    case SoftAction::ShowAbout:
        screen_ = PanelScreen::About;
        break;
    case SoftAction::MenuOpen:
        screen_ = kMenuEntries[static_cast<size_t>(selection_)];
        break;
    case SoftAction::MenuUp:
        selection_ = std::max(selection_ - 1, 0);
        break;
    case SoftAction::MenuDown:
        selection_ = std::min(selection_ + 1, static_cast<int>(kMenuEntries.size()) - 1);
        break;
    case SoftAction::Back:
        back();
        break;
    }
}

void FrontPanel::openMenu() {
    // Must run before screen_ becomes Menu. Coming from Clock it gives 3; afterwards the lookup
    // would find no entry and always give 0.
    selection_ = MenuIndexOf(screen_);
    screen_ = PanelScreen::Menu;
}

// From Clock, one call leads to the menu with Clock selected and a second to the status screen,
// where further calls change nothing.
void FrontPanel::back() {
    if (screen_ == PanelScreen::Menu)
        screen_ = PanelScreen::Status;
    else if (screen_ != PanelScreen::Status)
        openMenu();
}

void FrontPanel::redraw() {
    draw(scratch_);
    if (scratch_ == canvas_) return;
    // scratch_ now holds the old picture, which does no harm because draw begins by filling the
    // whole canvas.
    std::swap(canvas_, scratch_);
    // After 0xFFFFFFFF the counter wraps to 0, which is reserved for "no image sent yet", so it
    // continues at 1.
    if (++revision_ == 0) revision_ = 1;
}

// Repaints everything from the members alone, so equal state gives equal pixels; the comparison in
// redraw depends on that.
void FrontPanel::draw(LcdCanvas& c) const {
    c.fill(kPaper);
    DrawTitleBar(c, PanelScreenTitle(screen_), shiftHeld_);
    switch (screen_) {
    case PanelScreen::Status:
        DrawStatusScreen(c, status_);
        break;
    case PanelScreen::Menu:
        DrawMenuScreen(c, selection_);
        break;
    case PanelScreen::Channel1:
        DrawChannelScreen(c, status_, 0);
        break;
    case PanelScreen::Channel2:
        DrawChannelScreen(c, status_, 1);
        break;
    case PanelScreen::Clock:
        DrawClockScreen(c, status_);
        break;
    case PanelScreen::About:
        DrawAboutScreen(c, status_);
        break;
    }
    DrawSoftKeys(c, SoftKeysOf(screen_));
}

} // namespace quibran::emu
