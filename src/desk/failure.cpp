#include "failure.h"

namespace desk {

void showFailure(const store::Error& error, const FailureBox& box)
{
    platform::message(box.lead + error.description(), platform::Buttons::Ok, box.icon, box.title);
}

} // namespace desk
