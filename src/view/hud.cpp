/*
 * Draws the heads-up display straight from the game state, keeping nothing between frames. One
 * table, built from the colour rules, pairs each inventory flag with its icon; drawing walks it,
 * then adds the last digit of the coin count and the hearts. The picture list reads the same
 * table, so the two agree on inventory icons.
 */
#include "view/hud.h"

#include <array>
#include <string>

#include "state/game_state.h"
#include "state/rules.h"

namespace {

struct Slot {
    bool GameState::*flag;
    const char* picture;
};

// Fixed slots, 70 pixels apart: an item's icon never moves up when an earlier one is missing.
// Keys, then gems, by colour; then the figures in their own order.
const std::array<Slot, 12> INVENTORY = [] {
    std::array<Slot, 12> slots{};
    for (std::size_t i = 0; i < COLOURS.size(); ++i) {
        // Figures follow FIGURE_ORDER, not the colour rows: at i = 2, slots 2 and 6 take the red
        // key and gem, but slot 10 the yellow figure.
        const Colour& figure = COLOURS[FIGURE_ORDER[i]];
        slots[i] = {COLOURS[i].has_key, COLOURS[i].key_picture};
        slots[4 + i] = {COLOURS[i].has_gem, COLOURS[i].gem_picture};
        slots[8 + i] = {figure.has_figure, figure.figure_picture};
    }
    return slots;
}();

constexpr std::array<const char*, 10> DIGITS{
    "tiles/hud_character_0.png", "tiles/hud_character_1.png", "tiles/hud_character_2.png", "tiles/hud_character_3.png",
    "tiles/hud_character_4.png", "tiles/hud_character_5.png", "tiles/hud_character_6.png", "tiles/hud_character_7.png",
    "tiles/hud_character_8.png", "tiles/hud_character_9.png"};

}  // namespace

std::vector<std::string> hud_pictures() {
    std::vector<std::string> names;
    for (const Slot& slot : INVENTORY) names.emplace_back(slot.picture);
    names.insert(names.end(), DIGITS.begin(), DIGITS.end());
    // These names are written out again in the drawing code, so a change must be made in both
    // places.
    for (const char* name :
         {"tiles/hud_coin.png", "tiles/hud_heart.png", "tiles/hud_heart_half.png", "tiles/hud_heart_empty.png"})
        names.emplace_back(name);
    return names;
}

void draw_health_hearts(GameState& state) {
    for (int i = 0; i < 5; ++i) {
        // Each heart stands for two health points: at health 5, h runs 5, 3, 1, -1, -3, giving two
        // full hearts, one half and two empty.
        const int h = state.current_health - 2 * i;
        const char* picture =
            h >= 2 ? "tiles/hud_heart.png" : (h == 1 ? "tiles/hud_heart_half.png" : "tiles/hud_heart_empty.png");
        const int x = 10 + i * 37, y = state.HEIGHT - 32 - 10;
        platform::draw_picture(io(state), picture, x, y);
    }
}

void draw_hud(GameState& state) {
    for (std::size_t i = 0; i < INVENTORY.size(); ++i)
        if (state.*INVENTORY[i].flag)
            platform::draw_picture(io(state), INVENTORY[i].picture, 10 + 70 * static_cast<int>(i), 10);
    platform::draw_picture(io(state), "tiles/hud_coin.png", state.WIDTH - 110, 10);
    // The second remainder keeps the index within 0 to 9 even for a negative count: 23 gives 3, -3
    // gives 7.
    const int digit = ((state.coins % 10) + 10) % 10;
    platform::draw_picture(io(state), DIGITS[static_cast<std::size_t>(digit)], state.WIDTH - 50, 10);
    draw_health_hearts(state);
}
