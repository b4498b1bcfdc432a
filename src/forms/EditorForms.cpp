#include "EditorForms.h"

#include <QtGlobal>

// The artwork lives in this static library, so its registration has to be called for.
static void RegisterArtwork() {
    Q_INIT_RESOURCE(resources);
}

namespace quorvane {

EditorForms::Resources::Resources() {
    RegisterArtwork();
}

EditorForms::EditorForms(const EditorEnvironment& environment)
    : Form1(environment), InterfaceForm(Form1.link(), &Form1), AboutForm(&Form1),
      frmProgress(&Form1) {
    Form1.attachForms(InterfaceForm, AboutForm, frmProgress);
}

} // namespace quorvane
