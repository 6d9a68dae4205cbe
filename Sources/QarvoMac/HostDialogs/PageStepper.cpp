/*
 * Ties a spin box to a text field: the field gives the starting value, and later steps overwrite
 * the field. Typing in the field does not move the stepper.
 */
#include "HostDialogs/PageStepper.h"

#include "Dialogs/RCDialogView.h"
#include "HostDialogs/FieldText.h"

#include <QSpinBox>
#include <algorithm>
#include <cmath>

namespace qarvo {

void PageStepper::attach(RCDialogView& page, const std::string& stepperId, const std::string& fieldId,
                         int minimum, int maximum) {
    auto* stepper = page.control<QSpinBox>(stepperId);
    if (!stepper) return;
    stepper->setRange(minimum, maximum);
    stepper->setSingleStep(1);
    const double start = FieldText::number(page.text(fieldId)).value_or(minimum);
    // Clamped before the cast, so a huge number cannot overflow int. With limits 0 to 300, "45.7"
    // starts at 45 and "500" at 300.
    stepper->setValue(static_cast<int>(std::clamp(std::trunc(start), double(minimum), double(maximum))));
    // Connected last, so setting the start value does not rewrite the field.
    QObject::connect(stepper, &QSpinBox::valueChanged, &page,
                     [&page, fieldId](int value) { page.setText(fieldId, std::to_string(value)); });
}

} // namespace qarvo
