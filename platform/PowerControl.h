// Restarting or shutting the computer down at the end of a batch.
#pragma once

#include <vector>

namespace qv {

class PowerControl {
public:
    virtual ~PowerControl() = default;
    virtual bool restart() = 0;
    virtual bool powerOff() = 0;
};

// Asks logind over the system bus (org.freedesktop.login1.Manager Reboot / PowerOff). Only the
// programs' entry points install it; it refuses to act inside the test environment (QV_TESTING
// set) so that no test can ever take the machine down.
class LogindPowerControl : public PowerControl {
public:
    bool restart() override;
    bool powerOff() override;
};

class FakePowerControl : public PowerControl {
public:
    enum Request { Restart, PowerOff };
    bool restart() override { requests.push_back(Restart); return true; }
    bool powerOff() override { requests.push_back(PowerOff); return true; }
    std::vector<Request> requests;
};

}  // namespace qv
