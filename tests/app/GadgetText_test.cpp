/*
 * The test starts the application without sound, then checks every push button and label of the
 * main window and of the About window against a table of expected texts and sizes. For each gadget
 * it compares the size, checks that the font system resolved the gadget font's own family and
 * pixel size rather than a substitute, and checks that the text's advance and line height fit the
 * room the style leaves. A text missing from the table fails the test, and so does a table row
 * that no gadget showed.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <map>
#include <string>

#include "AboutWindow.h"
#include "AppGlobals.h"
#include "AppTesting.h"
#include "GadgetFont.h"
#include "HeadlessHome.h"

namespace {

// The part of a button or label that the style leaves for its text.
QRect TextRoom(const QWidget* gadget) {
    if (const auto* button = qobject_cast<const QPushButton*>(gadget)) {
        // The option copies the button's text and default flags so that the style measures the
        // contents rect it would use when drawing this button.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        if (button->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
        if (button->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    }
    // Anything that is not a push button is taken as a label, since check collects only those two
    // kinds.
    return static_cast<const QLabel*>(gadget)->contentsRect();
}

QString TextOf(const QWidget* gadget) {
    if (const auto* button = qobject_cast<const QPushButton*>(gadget)) return button->text();
    return static_cast<const QLabel*>(gadget)->text();
}

TEST(GadgetText, EveryCaptionFitsItsGadgetWholeInTheGadgetFont) {
    apptesting::StartWithoutSound();
    // Every text the program puts into a gadget, with the gadget's size.
    struct Row {
        QSize size;
        // Set when a gadget with this text is found, and checked after both windows.
        bool seen = false;
    };
    std::map<std::string, Row> rows = {
        {"Load CD Quality Tracks (44.1k)", {{190, 27}}},
        {"ABOUT", {{80, 27}}},
        {"EXIT", {{80, 27}}},
        {"OK", {{75, 23}}},
        {kAboutProduct, {{241, 14}}},
        {kAboutDisclaimer, {{271, 14}}},
        {kWebSiteCaption, {{170, 23}}},
        {kFacebookCaption, {{170, 23}}},
        {kTwitterCaption, {{170, 23}}},
    };

    const auto check = [&](QWidget* window) {
        QList<QWidget*> gadgets;
        for (QPushButton* button : window->findChildren<QPushButton*>()) gadgets.push_back(button);
        for (QLabel* label : window->findChildren<QLabel*>()) gadgets.push_back(label);
        for (const QWidget* gadget : gadgets) {
            const std::string text = TextOf(gadget).toStdString();
            SCOPED_TRACE(text);
            const auto row = rows.find(text);
            // A failed ASSERT returns from this lambda, so the rest of that window's gadgets go
            // unchecked.
            ASSERT_NE(row, rows.end()) << "a text the table does not know";
            row->second.seen = true;
            EXPECT_EQ(gadget->size(), row->second.size);

            // The font in use, as the font system found it: a missing family
            // would be stood in for by another, wider one.
            const QFontInfo font(gadget->font());
            EXPECT_EQ(font.family().toStdString(), kGadgetFontFamily);
            EXPECT_EQ(font.pixelSize(), kGadgetFontPixels);

            const QFontMetrics metrics(gadget->font());
            const QRect room = TextRoom(gadget);
            EXPECT_LE(metrics.horizontalAdvance(TextOf(gadget)), room.width()) << "the text is cut at the sides";
            EXPECT_LE(metrics.height(), room.height()) << "the text is cut at the top or bottom";
        }
    };
    check(mywin->Widget());
    // The About window is checked while it is open, then closed through its OK button, which is
    // itself a row of the table.
    apptesting::WithAboutOpen([&](QWidget* about) {
        check(about);
        for (QPushButton* button : about->findChildren<QPushButton*>()) {
            if (button->text() == "OK") button->click();
        }
    });
    // Rows are shared by both windows, so each row must show up in at least one of them.
    for (const auto& [text, row] : rows) EXPECT_TRUE(row.seen) << "no gadget shows " << text;
}

}  // namespace
