// The four texts that the installer adds to the host's page and script, and
// the anchor line after which each goes. Exact to the character: anchor 1 ends
// with one space and line 3 of the settings container with two.
#pragma once

namespace installer::texts {

// The drop-down entry.
inline constexpr const char *kCode1 =
    "\n"
    "                                            <option value=\"Velmora\">Velmora</option>\n";

// The hidden settings container; its div is closed by the page's next line.
inline constexpr const char *kCode2 =
    "\n"
    "                                    <div id=\"velmora_reset_container\" class=\"hidden\">\n"
    "                                        <input type=\"number\" id=\"reset_velmora\" name=\"reset_velmora\" placeholder=\"Reset after n losses\" min=\"1\">  \n";

// The start-up call.
inline constexpr const char *kCode3 =
    "\n"
    "toggleVelmoraOptions();\n";

// The script function; the page's next three lines close its else branch,
// the listener callback with its addEventListener call, and the function.
inline constexpr const char *kCode4 =
    "\n"
    "function toggleVelmoraOptions() {\n"
    "    var strategyDropdown = document.getElementById('option_menu_strategy');\n"
    "    var velmoraResetContainer = document.getElementById('velmora_reset_container');\n"
    "    var velmoraResetInput = document.getElementById('reset_velmora');\n"
    "\n"
    "    // Add event listener for the strategy dropdown\n"
    "    strategyDropdown.addEventListener('change', function () {\n"
    "        if (strategyDropdown.value === 'Velmora') {\n"
    "            velmoraResetContainer.classList.remove('hidden');\n"
    "\n"
    "        } else {\n"
    "            // Hide all Ember Rows options if not selected\n"
    "            velmoraResetContainer.classList.add('hidden');\n";

inline constexpr const char *kAnchor1 =
    "<option value=\"Silver Meridian\">Silver Meridian</option> ";
inline constexpr const char *kAnchor2 =
    "                                        <input type=\"number\" id=\"pickYourStarNumber_center_input\" name=\"pickYourStarNumber_center\" placeholder=\"Your star number\" min=\"1\" max=\"36\">";
inline constexpr const char *kAnchor3 =
    "toggleLatticeOptions();";
inline constexpr const char *kAnchor4 =
    "pickStarNumberInput.value = \"\";";

// The line that shows each text is already in place (compared stripped).
inline constexpr const char *kMarker1 = "<option value=\"Velmora\">Velmora</option>";
inline constexpr const char *kMarker2 = "<div id=\"velmora_reset_container\" class=\"hidden\">";
inline constexpr const char *kMarker3 = "toggleVelmoraOptions();";
inline constexpr const char *kMarker4 = "function toggleVelmoraOptions() {";

}  // namespace installer::texts
