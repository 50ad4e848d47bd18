/*
 * Checks which operation a key name given to on_press leaves in the fake UI queue. The posted
 * functions are taken out and compared or counted, not run. The queue and the failure mode are
 * shared by the whole program, so each test starts from reset_fakes.
 */
#include "fake_platform.h"

#include "engine/engine.h"
#include "hotkeys/hotkeys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using operation = void (*)();

struct KeyCase {
    std::string key;
    operation posted; // nullptr: nothing is posted
};

class OnPress : public ::testing::TestWithParam<KeyCase> {
  protected:
    void SetUp() override
    {
        reset_fakes();
    }
};

TEST_P(OnPress, PostsOnlyForF5AndF9)
{
    on_press(GetParam().key);
    auto posted = take_posted();
    if (!GetParam().posted) {
        EXPECT_TRUE(posted.empty());
        return;
    }
    ASSERT_EQ(posted.size(), 1u);
    // target gives a pointer only if the std::function holds exactly a plain function pointer of
    // this type; a lambda that called start_clicking would give null here.
    auto* target = posted[0].target<operation>();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(*target, GetParam().posted);
}

INSTANTIATE_TEST_SUITE_P(Keys, OnPress,
                         ::testing::Values(KeyCase{"F5", start_clicking}, KeyCase{"F9", stop_clicking},
                                           KeyCase{"F6", nullptr}, KeyCase{"F10", nullptr},
                                           KeyCase{"F1", nullptr}, KeyCase{"F59", nullptr},
                                           KeyCase{"f5", nullptr}, KeyCase{"a", nullptr},
                                           KeyCase{"5", nullptr}, KeyCase{"Control_L", nullptr},
                                           KeyCase{"Shift_R", nullptr}, KeyCase{"", nullptr}));

TEST(OnPressFailures, AFailingPostIsSwallowed)
{
    reset_fakes();
    for (auto how : {post_failure::refused, post_failure::thrown}) {
        fail_posts(how);
        EXPECT_NO_THROW(on_press("F5"));
        EXPECT_NO_THROW(on_press("F9"));
    }
    // The failure mode lasts until it is changed. The count of one below also shows that the four
    // failing presses left nothing queued.
    fail_posts(post_failure::none);
    on_press("F5");
    EXPECT_EQ(take_posted().size(), 1u) << "presses still post once posting works again";
}

TEST(OnPressRepeat, EveryRepeatedPressPostsAgain)
{
    reset_fakes();
    for (int i = 0; i < 3; ++i)
        on_press("F5");
    EXPECT_EQ(take_posted().size(), 3u);
}

} // namespace
