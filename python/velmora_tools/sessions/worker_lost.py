"""The one error a batch in worker processes adds: a worker gone in the middle
of its sessions. Light, so that the command line can tell it in one line."""


class WorkerLost(Exception):
    """A worker process ended before handing back its sessions: killed, or out of memory."""

    def __init__(self) -> None:
        super().__init__(
            "a worker process of the batch ended before handing back its sessions (killed, or out of"
            " memory); the sessions stored before it are kept"
        )
