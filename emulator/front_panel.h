// The virtual analyzer's front panel: what its LCD shows and what its keys do.
//
// Screens: a status screen with the live values the device model reports, and a menu
// (key Menu) leading to Status, Channel 1, Channel 2, Clock and About. The top line is the
// title bar (the screen title, "SHIFT" at its right while shift is in effect), the bottom
// line shows the five soft-key labels of F1..F5.
//
// Keys (codes as the PC sends them; a key acts when pressed, releases only matter for shift):
//   Menu (23)        any screen: open the menu, its selection on the current screen's entry;
//                    in the menu: back to the status screen
//   Up/Down (18/19)  menu: move the selection (stops at the first and last entry)
//   Page Up/Down     menu: first / last entry; channel screens: Channel 1 / Channel 2
//   (21/22)
//   Enter (20),      menu: open the selected entry
//   Right (17)
//   Left (16)        "back": menu -> status screen, Channel/Clock/About -> menu
//   digits 1..5      menu: open entry 1..5 directly
//   F1..F5 (49..53)  the soft keys shown on the bottom line of the current screen
//   Shift (35)       (also as 163) while held, digits 1..5 are F1..F5 instead (shifted 0 and 6..15
//   do
//                    nothing); every other key means the same with or without shift
// Soft keys F1..F5 per screen ("-" unused):
//   Status       Menu, Ch 1, Ch 2, Clock, About (open that screen)
//   Menu         Open, Up, Down, -, Back
//   Channel 1/2  Menu, Ch 1, Ch 2, -, Back
//   Clock, About Menu, -, -, -, Back
// The PC adds 0x80 to a key's code while its shift is held or latched; such a code means
// the key with shift for this press, whether or not a Shift press came before it.
// Y, Delete, Insert, L, P, R and S are known keys without a menu function: they change
// nothing. Any other code (and 0x80 plus any other code) is ignored.
//
// Threads: a FrontPanel is not synchronised. One thread at a time may call it; the device
// model holds its lock around every call (key, setStatus, revision, render and the getters).
#pragma once

#include "emulator/lcd_image.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quibran::emu {

/// Key codes the PC sends for the 37 keys of the panel.
enum class PanelKey : uint8_t {
    Digit0 = 0, ///< Digit0 + n for the hex digit n (0..15)
    Digit15 = 15,
    Left = 16,
    Right = 17,
    Up = 18,
    Down = 19,
    Enter = 20,
    PageUp = 21,
    PageDown = 22,
    Menu = 23,
    Y = 24,
    Delete = 28,
    Insert = 29,
    L = 30,
    P = 32,
    R = 33,
    S = 34,
    Shift = 35,
    F1 = 49,
    F2 = 50,
    F3 = 51,
    F4 = 52,
    F5 = 53,
};

inline constexpr uint8_t ToCode(PanelKey k) {
    return static_cast<uint8_t>(k);
}
/// Added by the PC to a key's code while shift is held or latched.
inline constexpr uint8_t kShiftedCodeFlag = 0x80;

/// True for the 37 codes of the panel's keys (without the shift flag).
bool IsPanelKeyCode(uint8_t code);

struct PanelChannelStatus {
    std::string protocol; ///< e.g. "CAN", "LIN"
    std::string bitRate;  ///< e.g. "500 kbit/s"
    bool operator==(const PanelChannelStatus&) const = default;
};

/// The live values the device model reports; every text is shown as given.
struct PanelStatus {
    std::string model; ///< e.g. "ZX-7100 + KB-54"
    std::string serialNumber;
    std::string firmware; ///< e.g. "1.16"
    bool measuring = false;
    std::string function; ///< e.g. "ONLINE"
    std::array<PanelChannelStatus, 2> channels;
    uint64_t recordsProduced = 0;
    uint64_t lostPackets = 0;
    std::string clock; ///< date and time text, e.g. "2026-12-31 09:30:00"
    bool linkConnected = false;
    bool operator==(const PanelStatus&) const = default;
};

enum class PanelScreen : uint8_t { Status, Menu, Channel1, Channel2, Clock, About };

/// The title shown on a screen's title bar: "Status", "Menu", "Channel 1", "Channel 2",
/// "Clock", "About". The menu's entries carry the same texts.
std::string_view PanelScreenTitle(PanelScreen screen);

class FrontPanel {
public:
    /// The menu's entries, top to bottom.
    static constexpr std::array<PanelScreen, 5> kMenuEntries = {
        PanelScreen::Status, PanelScreen::Channel1, PanelScreen::Channel2, PanelScreen::Clock,
        PanelScreen::About};

    /// Starts on the status screen with an empty status.
    FrontPanel();

    /// A key press (pressed) or release of a code as the PC sends it (see the table above).
    void key(uint8_t code, bool pressed);
    void setStatus(const PanelStatus& status);

    /// Changes exactly when the LCD picture changes, so the device sends images only then.
    /// Never 0, so a device may use 0 for "no image sent yet".
    uint32_t revision() const { return revision_; }
    /// The current picture as the 77368-byte image buffer.
    void render(uint8_t (&out)[kLcdImageSize]) const;
    /// The current picture itself.
    const LcdCanvas& canvas() const { return canvas_; }

    PanelScreen screen() const { return screen_; }
    /// Index into kMenuEntries of the menu's selected line.
    int menuSelection() const { return selection_; }
    /// True while the Shift key is held (its press, plain or with 0x80, until its release).
    bool shiftHeld() const { return shiftHeld_; }
    const PanelStatus& status() const { return status_; }
    /// The label of soft key F1 + index (0..4) on the current screen; empty when unused.
    std::string_view softKeyLabel(int index) const;

private:
    void pressKey(PanelKey key, bool shifted);
    void softKey(int index);
    void openMenu();
    void back();
    void redraw();
    void draw(LcdCanvas& canvas) const;

    PanelStatus status_;
    PanelScreen screen_ = PanelScreen::Status;
    int selection_ = 0;
    bool shiftHeld_ = false;
    uint32_t revision_ = 1;
    LcdCanvas canvas_;  ///< what the LCD shows
    LcdCanvas scratch_; ///< the next picture, compared with canvas_ after each change
};

} // namespace quibran::emu
