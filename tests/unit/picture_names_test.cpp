#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "level/enemies.h"
#include "level/legend.h"
#include "player/motion.h"
#include "view/hud.h"
#include "view/screens.h"

namespace {

// The art manifest is the one list the build renders; every picture the code can name must be
// in it, and nothing in it may be a name the code never asks for.
TEST(PictureNames, TheCodeAndTheArtManifestAgree) {
    std::ifstream manifest(FF_SOURCE_DIR "/assets/images/pictures.txt");
    ASSERT_TRUE(manifest) << "assets/images/pictures.txt";
    std::set<std::string> rendered;
    for (std::string line; std::getline(manifest, line);) {
        std::istringstream fields(line);
        std::string name;
        if (fields >> name && name[0] != '#') rendered.insert(name);
    }
    std::set<std::string> named{std::string(TITLE_PICTURE).substr(std::string("images/").size())};
    for (const LegendEntry& entry : tile_legend()) named.insert(entry.picture);
    for (const std::vector<std::string>& list : {hud_pictures(), all_enemy_pictures(), character_pictures()})
        named.insert(list.begin(), list.end());
    EXPECT_EQ(named.size(), 47u + 4 + 1 + 10 + 3 + 16 + 6 + 1) << "legend, HUD keys, coin, digits, hearts, enemies, "
                                                                  "character, title";
    EXPECT_EQ(rendered, named);
}

}  // namespace
