#include "emulator/front_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quibran::emu {
namespace {

// ---- Reading the LCD ------------------------------------------------------------------

struct TextHit {
    int x = 0;
    int y = 0;
    uint8_t ink = 0;
    uint8_t paper = 0; ///< colour of the first non-ink pixel of the text
};

// Every place where text is drawn at `scale` with rows between top and bottom: all glyph
// pixels of the text in one colour and every other pixel of its cells (the spacing column
// between characters included) in another.
std::vector<TextHit> FindText(const LcdCanvas& canvas, std::string_view text, int scale = 1,
                              int top = 0, int bottom = kLcdHeight) {
    const int width = (kLcdFontWidth * static_cast<int>(text.size()) - 1) * scale;
    const int height = kLcdGlyphHeight * scale;
    std::vector<std::pair<int, int>> ink, blank;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int cell = x / (kLcdFontWidth * scale);
            const int col = (x / scale) % kLcdFontWidth;
            const auto& glyph = LcdGlyph(text[static_cast<size_t>(cell)]);
            const bool on = col < kLcdGlyphWidth &&
                            (glyph[static_cast<size_t>(y / scale)] & (0x10 >> col)) != 0;
            (on ? ink : blank).push_back({x, y});
        }
    std::vector<TextHit> hits;
    if (ink.empty()) return hits;
    for (int y = top; y + height <= bottom; ++y)
        for (int x = 0; x + width <= kLcdWidth; ++x) {
            const uint8_t c = canvas.pixel(x + ink[0].first, y + ink[0].second);
            const auto same = [&](const std::pair<int, int>& p) {
                return canvas.pixel(x + p.first, y + p.second) == c;
            };
            if (std::all_of(ink.begin(), ink.end(), same) &&
                std::none_of(blank.begin(), blank.end(), same)) {
                const uint8_t paper =
                    blank.empty() ? c : canvas.pixel(x + blank[0].first, y + blank[0].second);
                hits.push_back({x, y, c, paper});
            }
        }
    return hits;
}

bool Shows(const FrontPanel& panel, std::string_view text, int scale = 1) {
    return !FindText(panel.canvas(), text, scale).empty();
}

// The title bar: the top 20 rows, the title in white at twice the font size.
std::optional<std::string_view> TitleShown(const FrontPanel& panel) {
    std::optional<std::string_view> found;
    for (auto screen : {PanelScreen::Status, PanelScreen::Menu, PanelScreen::Channel1,
                        PanelScreen::Channel2, PanelScreen::Clock, PanelScreen::About}) {
        const auto hits = FindText(panel.canvas(), PanelScreenTitle(screen), 2, 0, 20);
        for (const TextHit& h : hits) {
            if (h.ink != ToIndex(LcdColour::White)) continue;
            if (found) return std::string_view("<two titles>");
            found = PanelScreenTitle(screen);
        }
    }
    return found;
}

// ---- Driving the keys ------------------------------------------------------------------

constexpr uint8_t Code(PanelKey k) {
    return ToCode(k);
}

struct Step {
    enum Kind { Tap, Press, Release };
    uint8_t code;
    Kind kind = Tap;
};

void Apply(FrontPanel& panel, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        if (s.kind != Step::Release) panel.key(s.code, true);
        if (s.kind != Step::Press) panel.key(s.code, false);
    }
}

const uint8_t kMenu = Code(PanelKey::Menu);
const uint8_t kUp = Code(PanelKey::Up);
const uint8_t kDown = Code(PanelKey::Down);
const uint8_t kLeft = Code(PanelKey::Left);
const uint8_t kRight = Code(PanelKey::Right);
const uint8_t kEnter = Code(PanelKey::Enter);
const uint8_t kPgUp = Code(PanelKey::PageUp);
const uint8_t kPgDn = Code(PanelKey::PageDown);
const uint8_t kShift = Code(PanelKey::Shift);
const uint8_t kF1 = Code(PanelKey::F1);
const uint8_t kF2 = Code(PanelKey::F2);
const uint8_t kF3 = Code(PanelKey::F3);
const uint8_t kF4 = Code(PanelKey::F4);
const uint8_t kF5 = Code(PanelKey::F5);
const Step kShiftDown{kShift, Step::Press};
const Step kShiftUp{kShift, Step::Release};

PanelStatus SampleStatus() {
    PanelStatus s;
    s.model = "ZX-7100 + KB-54";
    s.serialNumber = "SN004711";
    s.firmware = "1.16";
    s.measuring = true;
    s.function = "ONLINE";
    s.channels[0] = {"CAN-HS", "500 kbit/s"};
    s.channels[1] = {"LIN-2", "19200 bit/s"};
    s.recordsProduced = 123456789;
    s.lostPackets = 4242;
    s.clock = "2026-12-31 09:30:00";
    s.linkConnected = true;
    return s;
}

// ---- Tests -------------------------------------------------------------------------------

TEST(FrontPanelTest, StartsOnTheStatusScreen) {
    FrontPanel panel;
    EXPECT_EQ(panel.screen(), PanelScreen::Status);
    EXPECT_EQ(TitleShown(panel), "Status");
    EXPECT_NE(panel.revision(), 0u);
    EXPECT_FALSE(panel.shiftHeld());
}

TEST(FrontPanelTest, MenuNavigation) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        PanelScreen screen;
        int selection; // checked on the menu only
    };
    const uint8_t d = Code(PanelKey::Digit0);
    const Case cases[] = {
        {"menu key opens the menu", {{kMenu}}, PanelScreen::Menu, 0},
        {"down moves the selection", {{kMenu}, {kDown}}, PanelScreen::Menu, 1},
        {"up stops at the first entry", {{kMenu}, {kUp}}, PanelScreen::Menu, 0},
        {"down stops at the last entry",
         [] {
             std::vector<Step> s{{kMenu}};
             s.insert(s.end(), 8, {kDown});
             return s;
         }(),
         PanelScreen::Menu, 4},
        {"page down: last entry", {{kMenu}, {kPgDn}}, PanelScreen::Menu, 4},
        {"page up: first entry", {{kMenu}, {kPgDn}, {kPgUp}}, PanelScreen::Menu, 0},
        {"enter opens Status", {{kMenu}, {kEnter}}, PanelScreen::Status, 0},
        {"enter opens Channel 1", {{kMenu}, {kDown}, {kEnter}}, PanelScreen::Channel1, 0},
        {"right opens Channel 2", {{kMenu}, {kDown}, {kDown}, {kRight}}, PanelScreen::Channel2, 0},
        {"enter opens Clock",
         {{kMenu}, {kDown}, {kDown}, {kDown}, {kEnter}},
         PanelScreen::Clock,
         0},
        {"enter opens About", {{kMenu}, {kPgDn}, {kEnter}}, PanelScreen::About, 0},
        {"menu key in the menu: status", {{kMenu}, {kDown}, {kMenu}}, PanelScreen::Status, 0},
        {"left in the menu: status", {{kMenu}, {kLeft}}, PanelScreen::Status, 0},
        {"left on status stays", {{kLeft}}, PanelScreen::Status, 0},
        {"left from a screen: menu on its entry",
         {{kMenu}, {kDown}, {kDown}, {kEnter}, {kLeft}},
         PanelScreen::Menu,
         2},
        {"menu key from a screen: menu on its entry",
         {{kMenu}, {kPgDn}, {kEnter}, {kMenu}},
         PanelScreen::Menu,
         4},
        {"digit opens an entry", {{kMenu}, {uint8_t(d + 4)}}, PanelScreen::Clock, 0},
        {"digit 0 in the menu: nothing", {{kMenu}, {d}}, PanelScreen::Menu, 0},
        {"digit 6 in the menu: nothing", {{kMenu}, {uint8_t(d + 6)}}, PanelScreen::Menu, 0},
        {"digit on status: nothing", {{uint8_t(d + 2)}}, PanelScreen::Status, 0},
        {"page keys switch channels", {{kF2}, {kPgDn}}, PanelScreen::Channel2, 0},
        {"page up to channel 1", {{kF3}, {kPgUp}}, PanelScreen::Channel1, 0},
        {"page keys elsewhere: nothing", {{kF4}, {kPgDn}}, PanelScreen::Clock, 0},
        {"F1 on status: menu", {{kF1}}, PanelScreen::Menu, 0},
        {"F4 on status: clock", {{kF4}}, PanelScreen::Clock, 0},
        {"F5 on status: about", {{kF5}}, PanelScreen::About, 0},
        {"F5 back to the menu", {{kF5}, {kF5}}, PanelScreen::Menu, 4},
        {"F3 on a channel screen", {{kF2}, {kF3}}, PanelScreen::Channel2, 0},
        {"menu soft keys", {{kMenu}, {kF3}, {kF3}, {kF2}, {kF1}}, PanelScreen::Channel1, 0},
        {"F5 in the menu: status", {{kMenu}, {kF5}}, PanelScreen::Status, 0},
        {"F2 on the clock: nothing", {{kF4}, {kF2}}, PanelScreen::Clock, 0},
        {"shift + digit is a soft key",
         {kShiftDown, {uint8_t(d + 4)}, kShiftUp},
         PanelScreen::Clock,
         0},
        {"shift + digit in the menu",
         {{kMenu}, {kDown}, {kDown}, kShiftDown, {uint8_t(d + 2)}},
         PanelScreen::Menu,
         1},
        {"shift + 6: nothing", {kShiftDown, {uint8_t(d + 6)}, kShiftUp}, PanelScreen::Status, 0},
        {"shift released: digits again",
         {{kMenu}, kShiftDown, kShiftUp, {uint8_t(d + 2)}},
         PanelScreen::Channel1,
         0},
        {"code + 0x80 is the shifted key", {{uint8_t(d + 4 + 0x80)}}, PanelScreen::Clock, 0},
        {"as the PC sends a latched shift",
         {{kShift, Step::Press}, {uint8_t(d + 4 + 0x80)}, {kShift, Step::Release}},
         PanelScreen::Clock,
         0},
        {"shift press with 0x80",
         {{uint8_t(kShift + 0x80), Step::Press}, {uint8_t(d + 3)}},
         PanelScreen::Channel2,
         0},
        {"shift leaves other keys alone",
         {kShiftDown, {kMenu}, {kDown}, {kEnter}},
         PanelScreen::Channel1,
         0},
        {"shifted menu key", {{uint8_t(kMenu + 0x80)}}, PanelScreen::Menu, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrontPanel panel;
        Apply(panel, c.steps);
        EXPECT_EQ(panel.screen(), c.screen);
        EXPECT_EQ(TitleShown(panel), PanelScreenTitle(c.screen));
        if (c.screen == PanelScreen::Menu) {
            EXPECT_EQ(panel.menuSelection(), c.selection);
        }
    }
}

TEST(FrontPanelTest, MenuShowsItsEntriesWithTheSelectionInverse) {
    FrontPanel panel;
    Apply(panel, {{kMenu}, {kDown}});
    const char* entries[] = {"1 Status", "2 Channel 1", "3 Channel 2", "4 Clock", "5 About"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(entries[i]);
        const auto hits = FindText(panel.canvas(), entries[i], 2, 20, 222);
        ASSERT_EQ(hits.size(), 1u);
        if (i == 1) {
            EXPECT_EQ(hits[0].ink, ToIndex(LcdColour::Backlight));
            EXPECT_EQ(hits[0].paper, ToIndex(LcdColour::Black));
        } else {
            EXPECT_EQ(hits[0].ink, ToIndex(LcdColour::Black));
            EXPECT_EQ(hits[0].paper, ToIndex(LcdColour::Backlight));
        }
    }
    const uint32_t before = panel.revision();
    panel.key(kDown, true);
    EXPECT_NE(panel.revision(), before);
    const auto third = FindText(panel.canvas(), "3 Channel 2", 2);
    const auto second = FindText(panel.canvas(), "2 Channel 1", 2);
    ASSERT_EQ(third.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(third[0].ink, ToIndex(LcdColour::Backlight));
    EXPECT_EQ(second[0].ink, ToIndex(LcdColour::Black));
}

TEST(FrontPanelTest, SoftKeyLabelsOnTheBottomLine) {
    struct Case {
        std::vector<Step> steps;
        std::array<std::string_view, 5> labels;
    };
    const Case cases[] = {
        {{}, {"Menu", "Ch 1", "Ch 2", "Clock", "About"}},
        {{{kMenu}}, {"Open", "Up", "Down", "", "Back"}},
        {{{kF2}}, {"Menu", "Ch 1", "Ch 2", "", "Back"}},
        {{{kF4}}, {"Menu", "", "", "", "Back"}},
        {{{kF5}}, {"Menu", "", "", "", "Back"}},
    };
    for (const Case& c : cases) {
        FrontPanel panel;
        Apply(panel, c.steps);
        SCOPED_TRACE(PanelScreenTitle(panel.screen()));
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(panel.softKeyLabel(i), c.labels[static_cast<size_t>(i)]);
            if (c.labels[static_cast<size_t>(i)].empty()) continue;
            const auto hits =
                FindText(panel.canvas(), c.labels[static_cast<size_t>(i)], 1, 222, kLcdHeight);
            ASSERT_EQ(hits.size(), 1u) << c.labels[static_cast<size_t>(i)];
            EXPECT_EQ(hits[0].x / 64, i) << "label in the box of F" << i + 1;
        }
    }
    FrontPanel panel;
    EXPECT_EQ(panel.softKeyLabel(-1), "");
    EXPECT_EQ(panel.softKeyLabel(5), "");
}

TEST(FrontPanelTest, KeysThatChangeNothingKeepRevisionAndPicture) {
    struct Case {
        const char* name;
        std::vector<Step> setup;
        std::vector<uint8_t> keys;
    };
    const Case cases[] = {
        {"status screen",
         {},
         {kLeft,
          kUp,
          kDown,
          kEnter,
          kRight,
          kPgUp,
          kPgDn,
          0,
          1,
          5,
          6,
          9,
          15,
          Code(PanelKey::Y),
          Code(PanelKey::Delete),
          Code(PanelKey::Insert),
          Code(PanelKey::L),
          Code(PanelKey::P),
          Code(PanelKey::R),
          Code(PanelKey::S)}},
        {"menu at the top", {{kMenu}}, {kUp, kPgUp, 0, 6, 15, kF4, Code(PanelKey::R)}},
        {"menu at the bottom", {{kMenu}, {kPgDn}}, {kDown, kPgDn}},
        {"clock screen", {{kF4}}, {kF2, kF3, kF4, kUp, kDown, kEnter, kRight, kPgDn, 3}},
        {"channel 1", {{kF2}}, {kF2, kPgUp, kUp, kEnter}},
        {"shift held", {kShiftDown}, {0, 6, 15, Code(PanelKey::S)}},
    };
    for (const Case& c : cases) {
        FrontPanel panel;
        Apply(panel, c.setup);
        for (uint8_t key : c.keys) {
            SCOPED_TRACE(std::string(c.name) + ", key " + std::to_string(key));
            const uint32_t revision = panel.revision();
            const LcdCanvas picture = panel.canvas();
            const PanelScreen screen = panel.screen();
            panel.key(key, true);
            panel.key(key, false);
            EXPECT_EQ(panel.revision(), revision);
            EXPECT_EQ(panel.canvas(), picture);
            EXPECT_EQ(panel.screen(), screen);
        }
    }
}

TEST(FrontPanelTest, UnknownCodesAreIgnoredOnEveryScreen) {
    const std::vector<std::vector<Step>> setups = {
        {}, {{kMenu}, {kDown}}, {{kF2}}, {{kF3}}, {{kF4}}, {{kF5}}, {kShiftDown}};
    for (const auto& setup : setups) {
        FrontPanel panel;
        Apply(panel, setup);
        const uint32_t revision = panel.revision();
        const LcdCanvas picture = panel.canvas();
        const bool shift = panel.shiftHeld();
        int unknown = 0;
        for (int code = 0; code < 256; ++code) {
            if (IsPanelKeyCode(static_cast<uint8_t>(code & 0x7F))) continue;
            ++unknown;
            panel.key(static_cast<uint8_t>(code), true);
            panel.key(static_cast<uint8_t>(code), false);
        }
        EXPECT_EQ(unknown, 2 * (128 - 37));
        EXPECT_EQ(panel.revision(), revision);
        EXPECT_EQ(panel.canvas(), picture);
        EXPECT_EQ(panel.shiftHeld(), shift);
    }
}

TEST(FrontPanelTest, TheThirtySevenCodes) {
    std::vector<int> known;
    for (int code = 0; code < 256; ++code)
        if (IsPanelKeyCode(static_cast<uint8_t>(code))) known.push_back(code);
    std::vector<int> expected;
    for (int c = 0; c <= 24; ++c)
        expected.push_back(c);
    for (int c : {28, 29, 30, 32, 33, 34, 35, 49, 50, 51, 52, 53})
        expected.push_back(c);
    EXPECT_EQ(known, expected);
}

TEST(FrontPanelTest, ShiftShowsInTheTitleBarWhileHeld) {
    FrontPanel panel;
    const uint32_t r0 = panel.revision();
    EXPECT_TRUE(FindText(panel.canvas(), "SHIFT", 1, 0, 20).empty());

    panel.key(kShift, true);
    EXPECT_TRUE(panel.shiftHeld());
    const auto hits = FindText(panel.canvas(), "SHIFT", 1, 0, 20);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].ink, ToIndex(LcdColour::Yellow));
    const uint32_t r1 = panel.revision();
    EXPECT_NE(r1, r0);

    panel.key(kShift, true); // a repeated press changes nothing
    EXPECT_EQ(panel.revision(), r1);

    panel.key(kShift, false);
    EXPECT_FALSE(panel.shiftHeld());
    EXPECT_TRUE(FindText(panel.canvas(), "SHIFT", 1, 0, 20).empty());
    EXPECT_NE(panel.revision(), r1);

    panel.key(static_cast<uint8_t>(kShift + 0x80), true);
    EXPECT_TRUE(panel.shiftHeld());
    panel.key(kShift, false);
    EXPECT_FALSE(panel.shiftHeld());
}

TEST(FrontPanelTest, RevisionChangesExactlyWhenThePictureChanges) {
    std::mt19937 rng(20261231);
    FrontPanel panel;
    PanelStatus status = SampleStatus();
    int changes = 0;
    for (int i = 0; i < 3000; ++i) {
        const uint32_t revision = panel.revision();
        const LcdCanvas before = panel.canvas();
        const unsigned roll = rng() % 100;
        if (roll < 10) {
            status.recordsProduced += rng() % 3; // sometimes no change at all
            status.measuring = (rng() % 4) != 0;
            panel.setStatus(status);
        } else {
            // Mostly panel keys, some unknown and shifted codes.
            uint8_t code = static_cast<uint8_t>(rng() % 64);
            if (roll < 20) code = static_cast<uint8_t>(code | 0x80);
            panel.key(code, (rng() % 2) != 0);
        }
        const bool pictureChanged = !(panel.canvas() == before);
        ASSERT_EQ(panel.revision() != revision, pictureChanged) << "step " << i;
        ASSERT_NE(panel.revision(), 0u);
        if (pictureChanged) ++changes;
    }
    EXPECT_GT(changes, 100); // the walk did reach many screens
}

TEST(FrontPanelTest, StatusScreenShowsTheLiveValues) {
    FrontPanel panel;
    const uint32_t r0 = panel.revision();
    panel.setStatus(SampleStatus());
    EXPECT_NE(panel.revision(), r0);
    for (const char* text :
         {"ZX-7100 + KB-54", "SN004711", "1.16", "ONLINE", "CAN-HS", "500 kbit/s", "LIN-2",
          "19200 bit/s", "123456789", "4242", "2026-12-31 09:30:00", "Connected", "Measuring"}) {
        EXPECT_TRUE(Shows(panel, text)) << text;
    }
    EXPECT_FALSE(Shows(panel, "No link"));
    EXPECT_FALSE(Shows(panel, "Idle"));
}

TEST(FrontPanelTest, StatusChangesReplaceTheShownValues) {
    FrontPanel panel;
    PanelStatus s = SampleStatus();
    panel.setStatus(s);
    uint32_t revision = panel.revision();

    panel.setStatus(s); // the same values: the same picture
    EXPECT_EQ(panel.revision(), revision);

    struct Change {
        void (*apply)(PanelStatus&);
        const char* gone;
        const char* shown;
    };
    const Change changes[] = {
        {[](PanelStatus& st) { st.recordsProduced = 123456790; }, "123456789", "123456790"},
        {[](PanelStatus& st) { st.lostPackets = 0; }, "4242", nullptr},
        {[](PanelStatus& st) { st.linkConnected = false; }, "Connected", "No link"},
        {[](PanelStatus& st) { st.measuring = false; }, "Measuring", "Idle"},
        {[](PanelStatus& st) { st.clock = "2027-01-01 00:00:00"; }, "2026-12-31 09:30:00",
         "2027-01-01 00:00:00"},
        {[](PanelStatus& st) { st.channels[1].bitRate = "9600 bit/s"; }, "19200 bit/s",
         "9600 bit/s"},
        {[](PanelStatus& st) { st.function = "MANUAL"; }, "ONLINE", "MANUAL"},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.gone);
        c.apply(s);
        panel.setStatus(s);
        EXPECT_NE(panel.revision(), revision);
        revision = panel.revision();
        EXPECT_FALSE(Shows(panel, c.gone));
        if (c.shown) {
            EXPECT_TRUE(Shows(panel, c.shown));
        }
        EXPECT_EQ(panel.status(), s);
    }
}

TEST(FrontPanelTest, OtherScreensShowTheirValuesOnly) {
    FrontPanel panel;
    PanelStatus s = SampleStatus();
    panel.setStatus(s);

    panel.key(kF3, true); // channel 2
    EXPECT_TRUE(Shows(panel, "LIN-2"));
    EXPECT_TRUE(Shows(panel, "19200 bit/s"));
    EXPECT_FALSE(Shows(panel, "CAN-HS"));
    panel.key(kPgUp, true); // channel 1
    EXPECT_TRUE(Shows(panel, "CAN-HS"));
    EXPECT_TRUE(Shows(panel, "500 kbit/s"));
    EXPECT_FALSE(Shows(panel, "LIN-2"));

    Apply(panel, {{kMenu}, {uint8_t(Code(PanelKey::Digit0) + 4)}}); // clock
    ASSERT_EQ(panel.screen(), PanelScreen::Clock);
    EXPECT_TRUE(Shows(panel, "2026-12-31 09:30:00", 2));
    uint32_t revision = panel.revision();
    s.recordsProduced += 1000; // not on this screen
    panel.setStatus(s);
    EXPECT_EQ(panel.revision(), revision);
    s.clock = "2026-12-31 09:30:01";
    panel.setStatus(s);
    EXPECT_NE(panel.revision(), revision);
    EXPECT_TRUE(Shows(panel, "2026-12-31 09:30:01", 2));

    Apply(panel, {{kMenu}, {kPgDn}, {kEnter}}); // about
    ASSERT_EQ(panel.screen(), PanelScreen::About);
    EXPECT_TRUE(Shows(panel, "ZX-7100 + KB-54"));
    EXPECT_TRUE(Shows(panel, "SN004711"));
    EXPECT_TRUE(Shows(panel, "1.16"));
    EXPECT_FALSE(Shows(panel, "2026-12-31 09:30:01"));

    // Back on the status screen the value changed meanwhile is shown.
    Apply(panel, {{kMenu}, {kPgUp}, {kEnter}});
    EXPECT_TRUE(Shows(panel, std::to_string(s.recordsProduced)));
}

TEST(FrontPanelTest, RenderWritesTheShownPicture) {
    FrontPanel panel;
    panel.setStatus(SampleStatus());
    Apply(panel, {{kMenu}, {kDown}});
    struct Buffer {
        uint8_t bytes[kLcdImageSize];
    };
    auto rendered = std::make_unique<Buffer>();
    auto direct = std::make_unique<Buffer>();
    panel.render(rendered->bytes);
    WriteLcdImage(panel.canvas(), direct->bytes);
    EXPECT_EQ(rendered->bytes[2], 'B');
    EXPECT_EQ(rendered->bytes[3], 'M');
    EXPECT_EQ(std::memcmp(rendered->bytes, direct->bytes, kLcdImageSize), 0);
    // The title bar's navy is the top of the picture: the last stored row.
    EXPECT_EQ(rendered->bytes[kLcdImageSize - 1], ToIndex(LcdColour::Navy));
}

} // namespace
} // namespace quibran::emu
