// The password rotation rules, by their edge lists, and the board's default
// password as a setting.
#include <gtest/gtest.h>

#include "common/registry_routines.h"
#include "support/temp_folder.h"
#include "transmission/dialogues/password_rotation.h"

namespace qm::transmission::dialogues {
namespace {

struct Rotation {
    const char* password;
    const char* result;
};

TEST(PasswordRotation, NextPassword) {
    const Rotation cases[] = {
        {"ABCDEF#3", "ABCDEF#4"},   // a rotated password counts up
        {"ABCDEF#9", "ABCDEF#0"},   // ... cyclically
        {"ABCDEFG5", "ABCDEF#6"},   // a digit in position 8 without "#"
        {"ABCDEFGH", "ABCDEF#0"},   // a letter in position 8
        {"ABCDEFG12", "ABCDEF#2"},  // later characters dropped
        {"ABCDEFGHIJ", "ABCDEF#0"},
        {"ABCDEF", "ABCDEF#0"},     // two "9"s added: position 8 is "9"
        {"ABC", "ABC999#0"},
        {"ABCDEFG", "ABCDEF#0"},    // seven characters are not lengthened
        {"123456", "12345A#0"},     // six digits form a number
        {"12345A#0", "12345A#1"},   // the "A" stays
        {"", "99999A#0"},
        {"1234567", "12345A#0"},
        {"-12345X1", "-1234A#2"},   // the US number forms: sign, groups,
        {"1,2345Z7", "1,234A#8"},   // currency, parentheses, exponent
        {"$12345", "$1234A#0"},
        {"(1234)", "(1234A#0"},
        {"1.2e34", "1.2e3A#0"},
        {"12.34Q55", "12.34Q#6"},   // "12.34Q" is no number
        {"12 345", "12 345#0"},
    };
    for (const auto& c : cases) {
        std::string password = c.password;
        EXPECT_EQ(NextPassword(password), c.result) << c.password;
        EXPECT_EQ(password, c.result) << "the argument takes the result: " << c.password;
    }
}

TEST(PasswordRotation, PreviousPassword) {
    const Rotation cases[] = {
        {"ABCDEF#4", "ABCDEF#3"}, {"ABCDEF#1", "ABCDEF#0"}, {"ABCDEF#0", "ABCDEF#9"},
        {"ABCDEFGH", "ABCDEF#9"},  // ends in a letter
        {"ABCDEF5", "ABCDEF#4"},   // seven characters ending in a digit
        {"AB", "AB9999#8"},        // lengthened: its last "9" counts down
        {"ABCDEF#12", "ABCDEF#1"}, // judged by the last character
        {"ABCDEF#1X", "ABCDEF#9"},
        {"123456", "123456#8"},    // no "A" rule
        {"", "999999#8"},
    };
    for (const auto& c : cases) {
        std::string password = c.password;
        EXPECT_EQ(PreviousPassword(password), c.result) << c.password;
        EXPECT_EQ(password, c.result) << c.password;
    }
}

TEST(PasswordRotation, ClassifyPassword) {
    const std::pair<const char*, int> cases[] = {
        {"PLUMV!47", 99}, {"plumv!47", 99}, {"Plumv!47", 99},  // the default, any case
        {"ABCD EFG1", 3},                                      // nine characters with a blank
        {"ABCD EFG", 0},                                       // eight, a letter in position 8
        {"ABCDEF#1", 1}, {"ABCDEF#12", 1},                     // rotated, also nine without a blank
        {"ABCDEFG1", 0},                                       // a digit without "#"
        {"ABCDEF#", 0},  {"ABCD#1", 0}, {"", 0},               // shorter than eight
        {"ABCDEF#X", 0},
        {"ABCD EF#1", 3},                                      // the blank rule comes first
    };
    for (const auto& [password, kind] : cases)
        EXPECT_EQ(ClassifyPassword(password, "PLUMV!47"), kind) << password;
}

TEST(PasswordRotation, TheDefaultPasswordIsASetting) {
    testsupport::TempFolder folder;
    reg::Store store{folder / "registry"};
    store.createKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Transmission");
    const auto settings = common::RegistryRoutines::at(store, common::kTransmission);
    EXPECT_EQ(ClassifyPassword("plumv!47", defaultBoardPassword(settings)), 99);
    settings.SetRegistryValue("CABBSDefaultPassword", std::string("Other#01"), reg::ValueType::String);
    EXPECT_EQ(defaultBoardPassword(settings), "Other#01");
    EXPECT_EQ(ClassifyPassword("OTHER#01", defaultBoardPassword(settings)), 99);
    EXPECT_EQ(ClassifyPassword("PLUMV!47", defaultBoardPassword(settings)), 0);
}

}  // namespace
}  // namespace qm::transmission::dialogues
