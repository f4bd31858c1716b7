#pragma once
// Helpers shared by the printing tests: a printer on a recording device, and
// the message of a failing call.
#include <functional>
#include <memory>

#include "device/RecordingPrintDevice.h"
#include "core/qvPrinter.h"

namespace printingtest {

struct Fixture {
    RecordingPrintDevice *device;
    std::unique_ptr<TqvPrinter> printer;
};

// A printer whose device is a RecordingPrintDevice, configured first.
inline Fixture newPrinter(const std::function<void(RecordingPrintDevice &)> &configure = {})
{
    auto device = std::make_unique<RecordingPrintDevice>();
    if (configure) configure(*device);
    RecordingPrintDevice *raw = device.get();
    return Fixture{raw, std::make_unique<TqvPrinter>(nullptr, std::move(device))};
}

// The message of the Exception body raises, empty when it raises none.
inline QString messageOf(const std::function<void()> &body)
{
    try {
        body();
    } catch (const Exception &e) {
        return e.message();
    }
    return QString();
}

} // namespace printingtest
