// Joins the wizard: fills the setup core's hooks with the configuration
// library's steps and dialogs.
#pragma once

// Fills every hook whose step exists; safe to call more than once.
void zs_join_wizard();
