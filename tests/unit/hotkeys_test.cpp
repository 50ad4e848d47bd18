/*
 * Checks which key presses lead to which action by looking at what on_press hands to the fake
 * post_to_ui. The posted functions are taken from the queue and compared, never run, so no
 * clicking starts. The tests that press keys call reset_fakes first, because the queue and the
 * failure mode are shared by the whole test program.
 */
#include "fake_platform.h"

#include "engine/actions.h"
#include "engine/engine.h"
#include "hotkeys/hotkeys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using operation = void (*)();

struct KeyCase {
    function_key key;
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
    // Yields a pointer only if the std::function holds a plain function pointer of this exact
    // type. A lambda that calls start_clicking would give null and fail the check below.
    auto* target = posted[0].target<operation>();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(*target, GetParam().posted);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, OnPress,
    ::testing::Values(KeyCase{function_key{5}, start_clicking}, KeyCase{function_key{9}, stop_clicking},
                      KeyCase{function_key{6}, nullptr}, KeyCase{function_key{10}, nullptr},
                      KeyCase{function_key{1}, nullptr}, KeyCase{function_key{24}, nullptr},
                      KeyCase{function_key{59}, nullptr}, KeyCase{no_key, nullptr}));

// The build names the actions' keys as text, which the desktop's shortcuts
// and the buttons show; the listeners hear them as function keys.
TEST(FunctionKeyNamed, ReadsOnlyTheFunctionKeysNames)
{
    struct named {
        const char* name;
        unsigned number; // 0: no key
    } cases[] = {{"F1", 1},  {"F5", 5},  {"F9", 9},  {"F10", 10}, {"F24", 24},     {"F25", 0},
                 {"F0", 0},  {"F05", 0}, {"f5", 0},  {"F", 0},    {"", 0},         {"5", 0},
                 {"F5 ", 0}, {"F-5", 0}, {"FF5", 0}, {"F123", 0}, {"Control_L", 0}};
    for (const named& c : cases)
        EXPECT_EQ(static_cast<unsigned>(function_key_named(c.name)), c.number) << '"' << c.name << '"';
    // Ties the key names set by the build to the actions, so a name that does not parse to the
    // right action's key fails here.
    EXPECT_EQ(action_for_key(function_key_named(PENDRAVEX_START_KEY))->run, start_clicking);
    EXPECT_EQ(action_for_key(function_key_named(PENDRAVEX_STOP_KEY))->run, stop_clicking);
}

TEST(OnPressFailures, AFailingPostIsSwallowed)
{
    reset_fakes();
    for (auto how : {post_failure::refused, post_failure::thrown}) {
        fail_posts(how);
        EXPECT_NO_THROW(on_press(function_key{5}));
        EXPECT_NO_THROW(on_press(function_key{9}));
    }
    // The failed presses must have left nothing behind: exactly one function is expected after
    // this single press.
    fail_posts(post_failure::none);
    on_press(function_key{5});
    EXPECT_EQ(take_posted().size(), 1u) << "presses still post once posting works again";
}

TEST(OnPressRepeat, EveryRepeatedPressPostsAgain)
{
    reset_fakes();
    // The queue is not emptied between presses, so merging repeats would show as fewer than three.
    for (int i = 0; i < 3; ++i)
        on_press(function_key{5});
    EXPECT_EQ(take_posted().size(), 3u);
}

} // namespace
