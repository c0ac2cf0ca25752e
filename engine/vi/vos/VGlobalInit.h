// Start-up of the engine base: error sink, code pages, file layer, message service and
// thread-control hub, in that order, once per process.
#pragma once

namespace _tavin_vi {

// 1 when the base is up. A failed first start is not remembered as a success: the count
// is not raised and the next call tries again.
int V_GlobalInit();
// Creates the layer's process-wide recursive thread lock once.
int V_InitThreadLock();

// The start counter behind V_GlobalInit, with its set-up steps as parameters so a start
// whose steps fail can be exercised.
class CVGlobalStart {
public:
    struct Steps {
        int (*codePages)();
        int (*messages)();
    };
    static const Steps kEngineSteps;

    int Start(const Steps& steps);
    int Count();

private:
    int count_ = 0;
};

}  // namespace _tavin_vi
