// A component whose window creation does not confirm: no text window, and
// nothing is handed to it.
#include <gtest/gtest.h>

#include "app/TextWindowBinding.h"

using namespace pagora;

TEST(InvalidComponent, GivesTheMessageAndNoTextWindow) {
  ASSERT_EQ(LoadTextWindowComponent(PAGORA_INVALID_EDITOR_FOLDER).result, EditorLoadResult::Loaded);
  EXPECT_EQ(CreateTextWindow(0, 0, 100, 100, nullptr, 1), "Sorry! Invalid Component");
  EXPECT_FALSE(HasTextWindow());
  EXPECT_EQ(TextWindowHandle(), nullptr);
  EXPECT_FALSE(ClearTextWindow());
  EXPECT_FALSE(SwitchTextWindowDictionary(1));
  // The hand-over still cleans the text, but has nowhere to put it.
  EXPECT_EQ(ShowRecognisedText("a~b"), "a b");
}
