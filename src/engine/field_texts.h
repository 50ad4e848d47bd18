#pragma once

// The fields' current texts, readable from any thread without blocking. The
// UI thread publishes a new copy on every edit.

#include <memory>
#include <string>

std::shared_ptr<const std::u16string> read_delay_text();
std::shared_ptr<const std::u16string> read_variance_text();
void publish_delay_text(std::u16string text);
void publish_variance_text(std::u16string text);
