// The application shell's pure rules: the failure text and the title.
#include "forms/Application.h"
#include "forms/Dispatch.h"

#include <gtest/gtest.h>

TEST(FailureText, AppendsAFullStopOnlyAfterCharactersThatSortAfterIt) {
    const std::vector<std::pair<QString, QString>> rows = {
        {"No MCI device open", "No MCI device open."},
        {"Done.", "Done."},
        {"Stop!", "Stop!"},         // '!' sorts before '.'
        {"(see log)", "(see log)"}, // ')' too
        {"a-", "a-"},               // '-' sorts before '.'
        {"file/", "file/."},        // '/' sorts after '.'
        {"Ошибка", "Ошибка."},      // every non-ASCII letter sorts after it
        {"", ""},
    };
    for (const auto& [message, shown] : rows) {
        EXPECT_EQ(forms::FailureText(message), shown) << message.toStdString();
    }
}

TEST(ApplicationTitle, ComesFromTheProgramFileName) {
    const std::vector<std::pair<QString, QString>> rows = {
        {"/usr/bin/videoplayer", "Videoplayer"},
        {"./build/VIDEOPLAYER", "Videoplayer"},
        {"video.player.bin", "Video"},
        {"vp", "Vp"},
    };
    for (const auto& [path, title] : rows) {
        EXPECT_EQ(forms::ApplicationTitleFrom(path), title) << path.toStdString();
    }
}
