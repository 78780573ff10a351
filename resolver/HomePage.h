// The page served at "/": what the service does, in Chinese and English, and a form to try it.
#pragma once

#include <string>

const std::string& HomePageHtml();
