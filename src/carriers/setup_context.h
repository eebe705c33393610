// What the carrier setup window's sub-dialogs (output format, serial
// settings, alternate phone) read from and write into the setup window: the
// carrier on screen, its serial settings text and phone number, and the mark
// of unsaved changes. The setup window implements it; tests use a plain one.
#pragma once

#include <string>

namespace qm::carriers {

class CarrierSetupContext {
public:
    virtual ~CarrierSetupContext() = default;

    virtual std::string carrierAbbr() const = 0;    // lblCARAbbr
    virtual std::string carrierName() const = 0;    // the carrier list's text
    virtual std::string carrierFolder() const = 0;  // txtCarrierPath
    virtual std::string comSettings() const = 0;    // lblComSettings
    virtual void setComSettings(const std::string& text) = 0;
    virtual std::string phone() const = 0;          // txtBBSPhone
    virtual void setPhone(const std::string& text) = 0;
    virtual void markChanged() = 0;                 // enables cmdApply
};

// For tests and for dialogs opened without the setup window.
class PlainSetupContext : public CarrierSetupContext {
public:
    std::string abbr, name, folder, serial, phoneNumber;
    bool changed = false;

    std::string carrierAbbr() const override { return abbr; }
    std::string carrierName() const override { return name; }
    std::string carrierFolder() const override { return folder; }
    std::string comSettings() const override { return serial; }
    void setComSettings(const std::string& text) override { serial = text; }
    std::string phone() const override { return phoneNumber; }
    void setPhone(const std::string& text) override {
        phoneNumber = text;
        changed = true;  // the phone field's change marks the window changed
    }
    void markChanged() override { changed = true; }
};

}  // namespace qm::carriers
