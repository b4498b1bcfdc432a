#pragma once

#include "About.h"
#include "EditorEnvironment.h"
#include "Interface.h"
#include "ProgressForm.h"
#include "Unit1.h"

namespace quorvane {

// The editor's four windows, created in this order and kept until the program ends. The main
// window is the owner of the other three.
class EditorForms {
public:
    explicit EditorForms(const EditorEnvironment& environment);

private:
    struct Resources {
        Resources();
    } resources_; // the artwork must be registered before any window exists

public:
    TForm1 Form1;
    TInterfaceForm InterfaceForm;
    TAboutForm AboutForm;
    TfrmProgress frmProgress;
};

} // namespace quorvane
