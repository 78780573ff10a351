/*
 * Builds the save dialog's two filter texts from the given extension.
 */
#include "job/JobUi.h"

std::vector<std::string> SaveDialogFilters(const std::string& Extension) {
  return {"视频文件(*" + Extension + ")", "所有文件(*.*)"};
}
