#pragma once
// Clicks of the Camera menu's control array (mControl): dispatched to the active driver; after
// every click the dark frame no longer counts and the next measurement refreshes the profile.

namespace orrinel {
class AppContext;

void mControl_Click(AppContext& ctx, int index);

} // namespace orrinel
