#pragma once

#include "workbench/NewValuePrompt.h"

class QWidget;

namespace tamrik {

// Asks with the real "Ny verdi" dialog: a new dialog for each question,
// owned by the given window while it is shown, modal, released afterwards.
class NyVerdiDlgPrompt : public NewValuePrompt {
public:
    explicit NyVerdiDlgPrompt(QWidget* owner);

    std::optional<NewValueAnswer> ask(const NewValueRequest& request) override;

private:
    QWidget* owner_;
};

}  // namespace tamrik
