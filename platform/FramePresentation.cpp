// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/FramePresentation.h"

namespace {

// Stands in where no frames can be reported, so that callers hold an object and not null: source()
// gives the reason, and each request is refused.
class NoFramePresentation final : public FramePresentation {
public:
    explicit NoFramePresentation(const QString &why) : m_why(why) {}
    bool reports() const override { return false; }
    QString source() const override { return m_why; }
    bool askForNextFrame(std::uint32_t) override { return false; }

private:
    const QString m_why;
};

} // namespace

std::unique_ptr<FramePresentation> noFramePresentation(const QString &why) {
    return std::make_unique<NoFramePresentation>(why);
}
