// Copies of the two fields' texts. The UI thread swaps in a new copy on every
// edit, so the click worker reads them without waiting for the event loop.

#include "field_texts.h"
#include "texts.h"

#include <atomic>

namespace {

std::atomic<std::shared_ptr<const std::u16string>> delay_text{
    std::make_shared<const std::u16string>(initial_delay_text)};
std::atomic<std::shared_ptr<const std::u16string>> variance_text{
    std::make_shared<const std::u16string>(initial_variance_text)};

} // namespace

std::shared_ptr<const std::u16string> read_delay_text()
{
    return delay_text.load();
}

std::shared_ptr<const std::u16string> read_variance_text()
{
    return variance_text.load();
}

void publish_delay_text(std::u16string text)
{
    delay_text.store(std::make_shared<const std::u16string>(std::move(text)));
}

void publish_variance_text(std::u16string text)
{
    variance_text.store(std::make_shared<const std::u16string>(std::move(text)));
}
