/*
 * Gives the manager, engine, thread and binding classes bodies that do no work: constructors keep
 * their arguments, requests for work answer null and counts answer zero. No thread is started and
 * no piece is ever handed out. The manager, thread and network binding members are also defined in
 * the working sources, so a program can link only one of the two sets.
 */
#include "engine/FracThreads.h"

TCalculateManager::TCalculateManager(ICalculatePolicy* Policy) : FPolicy(Policy) {}
// Need not wait for threads as the working destructor does, because AddEngine here starts none.
TCalculateManager::~TCalculateManager() = default;
void TCalculateManager::PolicyChanged() {}
void TCalculateManager::AddEngine(TCalculateEngine*) {}
void TCalculateManager::RemoveEngine(TCalculateEngine*) {}
// Null is the regular answer for "no work", so callers need no special case.
TCalculateBinding* TCalculateManager::TakeWork(TCalculateThread*) { return nullptr; }
std::shared_ptr<ICalculateNetworkBinding> TCalculateManager::TakeNetworkWork(const std::shared_ptr<ICalculateNetworkJob>&) { return nullptr; }
void TCalculateManager::SetNetworkThreads(int32_t) {}
int32_t TCalculateManager::GetThreadCount() { return 0; }
int32_t TCalculateManager::GetNetworkThreads() { return 0; }
int32_t TCalculateManager::GetEngineCount() { return 0; }
void TCalculateManager::UpdateThreads() {}

TCalculateEngine::TCalculateEngine(ICalculateEngineOwner* Owner, TLayerStatistics* Statistics) : FOwner(Owner), FStatistics(Statistics) {}
TCalculateEngine::~TCalculateEngine() = default;
void TCalculateEngine::LoadResumeState(TStream&) {}
void TCalculateEngine::ResetResumeState() {}
void TCalculateEngine::SaveResumeState(TStream&) {}
// Returns without making pieces or calling the owner, so no finish is ever reported to it.
void TCalculateEngine::Start(const TRect&, const TRect&, TCalculateOptions) {}
bool TCalculateEngine::Stop() { return false; }
TCalculateBinding* TCalculateEngine::TakeWork(TCalculateThread*) { return nullptr; }
std::shared_ptr<ICalculateNetworkBinding> TCalculateEngine::TakeNetworkWork(const std::shared_ptr<ICalculateNetworkJob>&) { return nullptr; }
void TCalculateEngine::ReleaseLocalBinding(TCalculateBinding*) {}
void TCalculateEngine::ReleaseNetworkBinding(ICalculateNetworkBinding*) {}
void TCalculateEngine::PausePiece(TCompute*) {}
void TCalculateEngine::ResumePausedPiece() {}
void TCalculateEngine::SetThreadShare(int32_t, int32_t) {}
void TCalculateEngine::SplitPieces(int32_t) {}
bool TCalculateEngine::StopThreads() { return false; }
int32_t TCalculateEngine::GetSplitCount() { return 0; }
int32_t TCalculateEngine::GetPieceWidth() { return 0; }
int32_t TCalculateEngine::GetMaxLocal() { return 0; }
int32_t TCalculateEngine::GetMaxNetwork() { return 0; }
int32_t TCalculateEngine::GetPieceCount() { return 0; }
// Null for every index, in line with a piece count of zero.
TCompute* TCalculateEngine::GetPiece(int32_t) { return nullptr; }
int32_t TCalculateEngine::GetLocalBindingCount() { return 0; }
int32_t TCalculateEngine::GetNetworkBindingCount() { return 0; }
// False even with no pieces, so code must not wait here for it to become true.
bool TCalculateEngine::AllPiecesFinished() { return false; }

TCalculateThread::TCalculateThread(TCalculateManager* Manager) : TGeneralLockedThread(false), FManager(Manager) {}
void TCalculateThread::StopCalculation() {}
// Ends at once without asking the manager for a binding.
void TCalculateThread::Execute() {}

// Does not give the binding back to its engine, which is what the working destructor does.
TCalculateBinding::~TCalculateBinding() = default;

TCalculateNetworkBinding::TCalculateNetworkBinding(TCalculateEngine* Engine, std::shared_ptr<ICalculateNetworkJob> Job, TCompute* Piece)
    : FEngine(Engine), FJob(std::move(Job)), FPiece(Piece) {}
void TCalculateNetworkBinding::Cancel() {}
// Needs no lock, since no body here changes FJob after construction. Release keeps it too, so the
// job is held as long as the binding exists.
std::shared_ptr<ICalculateNetworkJob> TCalculateNetworkBinding::GetJob() { return FJob; }
void TCalculateNetworkBinding::PausePiece() {}
void TCalculateNetworkBinding::Release() {}
void TCalculateNetworkBinding::ResumePiece() {}
