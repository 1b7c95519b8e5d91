#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileFilter.h"
#include "HeadlessHome.h"
#include "OpenURL.h"
#include "RequestFile.h"

namespace {

TEST(FileFilter, GroupsBecomeOneFileTypeEntryEach) {
    const std::string music =
        "All supported:flac,wav,ogg,mod,xm,it,s3m;Free lossless audio codec \".flac\":flac;"
        "Waveform audio \".wav\":wav;OggVorbis \".ogg\":ogg;"
        "Tracker modules \".mod,.xm,.it,.s3m\":mod,xm,it,s3m;All Files:*";
    const std::vector<FileFilterGroup> groups = ParseFileFilter(music);
    ASSERT_EQ(groups.size(), 6u);
    EXPECT_EQ(groups[0], (FileFilterGroup{"All supported", {"flac", "wav", "ogg", "mod", "xm", "it", "s3m"}}));
    EXPECT_EQ(groups[4], (FileFilterGroup{"Tracker modules \".mod,.xm,.it,.s3m\"", {"mod", "xm", "it", "s3m"}}));
    EXPECT_EQ(groups[5], (FileFilterGroup{"All Files", {"*"}}));
    EXPECT_EQ(QtFileDialogFilter(groups).toStdString(),
              "All supported (*.flac *.wav *.ogg *.mod *.xm *.it *.s3m);;"
              "Free lossless audio codec \".flac\" (*.flac);;Waveform audio \".wav\" (*.wav);;"
              "OggVorbis \".ogg\" (*.ogg);;Tracker modules \".mod,.xm,.it,.s3m\" (*.mod *.xm *.it *.s3m);;"
              "All Files (*)");

    struct Case {
        std::string filter, qt;
    };
    const Case cases[] = {
        {"", ""},
        {"All supported:;All Files:*", "All supported (*);;All Files (*)"},
        {"png,jpg", "png,jpg (*.png *.jpg)"},
        {";;Images:png,,jpg;", "Images (*.png *.jpg)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QtFileDialogFilter(ParseFileFilter(c.filter)).toStdString(), c.qt) << '"' << c.filter << '"';
    }
}

TEST(SystemServices, RequesterAndUrlsGoThroughReplaceableHandlers) {
    struct Asked {
        std::string text, filter, path;
        bool save;
    };
    std::vector<Asked> asked;
    std::vector<std::string> answers = {"", "/music/\xe6\x97\xa5\xe6\x9c\xac.flac"};
    SetRequestFileHandler([&](const std::string& text, const std::string& filter, bool save, const std::string& path) {
        asked.push_back({text, filter, path, save});
        std::string answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });
    EXPECT_EQ(RequestFile("", "Waveform audio \".wav\":wav", 0, ""), "") << "cancelled";
    EXPECT_EQ(RequestFile("Pick", "All Files:*", 1, "/music"), "/music/\xe6\x97\xa5\xe6\x9c\xac.flac");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].filter, "Waveform audio \".wav\":wav");
    EXPECT_FALSE(asked[0].save);
    EXPECT_EQ(asked[1].text, "Pick");
    EXPECT_TRUE(asked[1].save);
    EXPECT_EQ(asked[1].path, "/music");
    SetRequestFileHandler(nullptr);

    std::vector<std::string> opened;
    SetOpenUrlHandler([&](const std::string& url) {
        opened.push_back(url);
        return url.rfind("https://", 0) == 0;
    });
    EXPECT_EQ(OpenURL("https://example.org/"), 1);
    EXPECT_EQ(OpenURL("nowhere"), 0);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/", "nowhere"}));
    SetOpenUrlHandler(nullptr);
}

}  // namespace
