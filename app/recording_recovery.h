#pragma once
// At start-up, what an earlier run left in the recording journal: every
// noted recording that is on disk but not in the recorded-file list (the run
// ended by a crash, a kill or a power cut before the list learnt of it) gets
// the length it really has written into its header where its format keeps
// one, and enters the list with its real duration and size and the time it
// was recorded. A noted file that holds no audio (cut before its first audio
// reached the disk) is removed; nothing else is. Notes of files already
// listed or gone are dropped.
#include <string>
#include <vector>

class CAdpaterFilelist;
class CRecordingJournal;

// The recordings that entered the list, oldest first (the newest is then the
// list's first row).
std::vector<std::wstring> RecoverCutRecordings(CRecordingJournal& journal, CAdpaterFilelist& list);
// The same for the noted `files` only (the journal's notes as they were at
// the start, before this run noted recordings of its own).
std::vector<std::wstring> RecoverCutRecordings(CRecordingJournal& journal, const std::vector<std::wstring>& files,
                                               CAdpaterFilelist& list);
