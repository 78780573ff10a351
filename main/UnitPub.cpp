/*
 * Defines the shared state as heap objects reached through references, so no destructor runs at
 * exit; the record list serialises Add and Count with its mutex.
 */
#include "main/UnitPub.h"

// Leaked on purpose: see the header.
const std::string& ParseServiceURL = *new std::string(VELMORA_PARSE_SERVICE_URL);
std::string& CurrentPageURL = *new std::string;
TDownloadRecordList& DownloadRecords = *new TDownloadRecordList;

TDownloadRecord* TDownloadRecordList::Add() {
  std::lock_guard<std::mutex> Guard(Lock);
  Records.push_back(std::make_unique<TDownloadRecord>());
  return Records.back().get();
}

size_t TDownloadRecordList::Count() const {
  std::lock_guard<std::mutex> Guard(Lock);
  return Records.size();
}
